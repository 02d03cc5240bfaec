#!/usr/bin/env python3
"""Fails when a shown text names another operating system's products, places or tools.

This program runs on Linux desktops: no text may speak of the other system's machines
("Mac"), its system, maker, file browser, task monitor, login items, dock, privacy grant,
integrity protection, developer tool, app bundles or menu bar. Every translation table is
read, and so are the Simplified Chinese source texts (the keys, and every key the code looks
up). Each failure names the language, the key and the name found.

Usage: check_platform_names.py [--self-test]
"""
import json
import re
import sys
from pathlib import Path

import i18n_sources

ROOT = Path(__file__).resolve().parent.parent
TABLE_DIR = ROOT / "resources" / "i18n"
LANGS = ["zh-Hans", "zh-Hant", "en", "fr", "de", "hi", "id", "it", "ja", "ko",
         "pt-BR", "es-419", "es-ES"]

# Names in Latin letters, the same in every language (brand names are not translated).
COMMON = [
    r"\bMac\b", r"\bmacOS\b", r"Macintosh", r"\bApple\b", r"\bFinder\b", r"\blaunchd\b", r"\blaunchctl\b",
    r"\bXcode\b", r"\bDock\b(?!er)", r"\bSafari\b", r"\biCloud\b", r"\bSpotlight\b", r"Time Machine",
    r"\bKeychain\b", r"\bSIP\b", r"App Store", r"\bLaunchpad\b", r"\.app\b", r"Bundle[ -]?ID",
    r"Apple Silicon", r"\bSwiftPM\b", r"\bGatekeeper\b", r"\bRosetta\b",
]
# The other system's own words for its tools and places, as each language writes them.
LOCAL = {
    "zh-Hans": ["访达", "程序坞", "活动监视器", "完全磁盘访问", "完整磁盘访问", "系统完整性保护", "登录项",
                "菜单栏", "系统设置 ›", "系统设置 →", "钥匙串", "启动台", "应用包", "包体", "代码签名", "启动代理"],
    "zh-Hant": ["Finder", "程式塢", "活動監視器", "完整磁碟取用", "系統完整性保護", "登入項目", "選單列",
                "系統設定 ›", "鑰匙圈", "App 套件", "程式碼簽章"],
    "en": [r"(?i)activity monitor", r"(?i)full disk access", r"(?i)system integrity protection",
           r"(?i)login items", r"System Settings", r"System Preferences", r"(?i)menu bar", r"(?i)app bundle",
           r"(?i)code signature", r"(?i)launch agent"],
    "fr": [r"(?i)moniteur d.activit", r"(?i)acc[eè]s complet au disque", r"R[ée]glages Syst[eè]me",
           r"(?i)barre des menus", r"(?i)protection de l.int[ée]grit[ée] du syst[eè]me", r"(?i)paquet d.app",
           r"(?i)signature du code", r"(?i)agent de lancement"],
    "de": [r"Aktivitätsanzeige", r"Festplattenvollzugriff", r"Systemeinstellungen ›", r"Menüleiste",
           r"Systemintegritätsschutz", r"Anmeldeobjekte", r"App-Bundle", r"Codesignatur", r"Launch.?Agent"],
    "hi": [r"मैक", r"ऐपल", r"(?i)एक्टिविटी मॉनिटर|ऐक्टिविटी मॉनिटर", r"पूर्ण डिस्क एक्सेस", r"मेनू बार|मेन्यू बार",
           r"ऐप बंडल", r"कोड सिग्नेचर"],
    "id": [r"(?i)monitor aktivitas", r"(?i)akses disk penuh", r"Pengaturan Sistem ›", r"(?i)bar menu|bilah menu",
           r"(?i)bundel app", r"(?i)tanda tangan kode"],
    "it": [r"(?i)monitoraggio attivit", r"(?i)accesso completo al disco", r"Impostazioni di Sistema",
           r"(?i)barra dei menu", r"(?i)protezione dell.integrit", r"(?i)pacchett[oi] (dell.|delle )?app",
           r"(?i)firma del codice"],
    "ja": ["アクティビティモニタ", "フルディスクアクセス", "システム設定 ›", "メニューバー", "システム整合性保護",
           "ログイン項目", "マック", "バンドル", "コード署名"],
    "ko": ["활성 상태 보기", "전체 디스크 접근", "메뉴 막대", "시스템 무결성 보호", "로그인 항목", "번들", "코드 서명",
           r"\b맥\b"],
    "pt-BR": [r"(?i)monitor de atividade", r"(?i)acesso total ao disco", r"Ajustes do Sistema",
              r"(?i)barra de menus?\b", r"(?i)prote[çc][ãa]o da integridade", r"(?i)pacotes? d[oe]s? apps?\b",
              r"(?i)assinatura (do|de) c[óo]digo"],
    "es-419": [r"(?i)monitor de actividad", r"(?i)acceso total al disco", r"Configuración del Sistema",
               r"(?i)barra de men[úu]s", r"(?i)protecci[óo]n de integridad", r"(?i)paquetes? de (la|las) apps?\b",
               r"(?i)firma del c[óo]digo"],
    "es-ES": [r"(?i)monitor de actividad", r"(?i)acceso total al disco", r"Ajustes del Sistema",
              r"(?i)barra de men[úu]s", r"(?i)protecci[óo]n de integridad", r"(?i)paquetes? de (la|las) apps?\b",
              r"(?i)firma del c[óo]digo"],
}
# Names that hold these letters but mean something else here.
ALLOWED = [
    r"\bMac(OS)?\s*X?\s*Roman\b",
]


def patterns(lang):
    return [re.compile(p) for p in COMMON + LOCAL.get(lang, [])]


def findings(lang, texts):
    """(key, name found, text) for every text of one language that names the other system."""
    found = []
    pats = patterns(lang)
    allowed = [re.compile(p) for p in ALLOWED]
    for key, text in texts:
        probe = text
        for a in allowed:
            probe = a.sub("", probe)
        for p in pats:
            m = p.search(probe)
            if m:
                found.append((key, m.group(0), text))
                break
    return found


def shown_texts(tables, code_keys):
    """Per language, the (key, text) pairs a user may see."""
    out = {}
    sources = set(code_keys)
    for table in tables.values():
        sources.update(k[:-4] if k.endswith("#one") else k for k in table)
    out["zh-Hans"] = sorted((k, k.split("#", 1)[0]) for k in sources)
    for lang, table in tables.items():
        out[lang] = sorted(table.items())
    return out


def report(all_findings):
    lines = []
    for lang, items in all_findings.items():
        for key, name, text in items:
            lines.append(f"{lang}: key {key!r} names {name!r} of another system: {text!r}")
    return lines


def self_test():
    cases = [
        ("en", "Your Mac has 3 MB of junk.", "Mac"),
        ("en", "Check Activity Monitor for busy processes.", "Activity Monitor"),
        ("en", "Remove the app from the Dock", "Dock"),
        ("de", "Erteile den Festplattenvollzugriff", "Festplattenvollzugriff"),
        ("ja", "メニューバーのアイコン", "メニューバー"),
        ("zh-Hans", "已从程序坞移除", "程序坞"),
        ("es-419", "Estado de la Mac", "Mac"),
        ("en", "This computer has 3 MB of junk.", None),
        ("en", "Docker images and build caches", None),
        ("en", "Machine is running hot", None),
        ("ko", "독일어", None),
        ("fr", "Ouvrir cette app à l'ouverture de session", None),
    ]
    failed = 0
    for lang, text, want in cases:
        got = findings(lang, [("k", text)])
        name = got[0][1] if got else None
        if name != want:
            failed += 1
            print(f"self-test: {lang} {text!r}: found {name!r}, expected {want!r}")
    print(f"{len(cases) - failed} passed, {failed} failed")
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if argv[1:]:
        print(__doc__)
        return 2
    tables = {}
    for lang in LANGS[1:]:
        tables[lang] = json.loads((TABLE_DIR / f"{lang}.json").read_text(encoding="utf-8"))
    code_keys = {use.key for use in i18n_sources.scan_sources(ROOT)}
    texts = shown_texts(tables, code_keys)
    all_findings = {lang: findings(lang, texts[lang]) for lang in LANGS}
    lines = report(all_findings)
    for line in lines:
        print(line)
    if lines:
        print(f"{len(lines)} shown texts name another operating system's products, places or tools")
        return 1
    print(f"OK: {sum(len(t) for t in texts.values())} shown texts in {len(LANGS)} languages name only this platform")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
