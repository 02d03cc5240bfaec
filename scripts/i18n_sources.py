"""Finds the translation keys the code looks up.

C++ (ZelvoCore, ZelvoRirEdarede): the first argument of L(...), Lp(...) and I18n::templateOf(...)
when it is a string literal (adjacent literals joined). QML and JavaScript: qsTr(...), Tr.key(...)
and Tr.count(...). A call is "plural" when a count chooses the "#one" variant: Lp, Tr.count,
templateOf with a count, qsTr with a count (third argument).

Keys held in variables (menus built from lists, labels kept in properties) are found too: every
other string literal with Chinese text in it counts as a key, except in the places listed in
EXEMPT (texts that are never shown or never translated) and on lines marked "i18n-exempt".
"""
import re
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE_DIRS = ["ZelvoCore", "ZelvoRirEdarede"]
CPP_SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}
QML_SUFFIXES = {".qml", ".js", ".mjs"}
HAN = re.compile(r"[\u3400-\u4dbf\u4e00-\u9fff]")
MARKER = "i18n-exempt"

# Paths (files or folders, relative to the root) whose Chinese literals are not interface texts.
# Calls of L/Lp/templateOf/qsTr in them are still checked.
EXEMPT = {
    "ZelvoRirEdarede/capture": "check names and details are fixed literals, printed as written",
    "ZelvoCore/junk/CleanRules.cpp": "rule notes and owner labels document the rules; never translated",
    "ZelvoCore/safety/ProtectedAppData.cpp": "descriptions of protected data; never shown",
    "ZelvoCore/safety/ProtectionList.cpp": "descriptions of protected places; never shown",
    "ZelvoCore/apps/TerminalLauncher.cpp": "comments of the generated shell script",
    "ZelvoCore/text/Format.cpp": "ICU date patterns of the Chinese locales",
    "ZelvoCore/text/AppLanguage.cpp": "native language names are never translated",
    "ZelvoRirEdarede/platform/LoginItem.cpp": "desktop-entry names for Chinese desktops",
    "ZelvoRirEdarede/shell/StatusBarController.h": "hide reasons are recorded, never shown",
}

CPP_CALLS = {"L": "never", "Lp": "always", "templateOf": "second"}
QML_CALLS = {"qsTr": "third", "Tr.key": "never", "Tr.count": "always"}


@dataclass
class Use:
    key: str
    plural: bool
    path: str
    line: int
    via: str  # the call, or "literal" for a key held in a variable


@dataclass
class Token:
    kind: str  # "id", "str", "punct"
    text: str
    pos: int


_SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", "'": "'", '"': '"', "?": "?",
                   "a": "\a", "b": "\b", "f": "\f", "v": "\v", "`": "`", "$": "$"}


def _unescape(body):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\" or i + 1 >= len(body):
            out.append(c)
            i += 1
            continue
        n = body[i + 1]
        if n == "u" and re.fullmatch(r"[0-9a-fA-F]{4}", body[i + 2:i + 6]):
            out.append(chr(int(body[i + 2:i + 6], 16)))
            i += 6
        elif n == "U" and re.fullmatch(r"[0-9a-fA-F]{8}", body[i + 2:i + 10]):
            out.append(chr(int(body[i + 2:i + 10], 16)))
            i += 10
        elif n == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            digits = m.group(0) if m else ""
            out.append(chr(int(digits, 16)) if digits else "x")
            i += 2 + len(digits)
        elif n == "\n":
            i += 2
        else:
            out.append(_SIMPLE_ESCAPES.get(n, n))
            i += 2
    return "".join(out)


def tokenize(text, cpp):
    """Identifiers, string literals (decoded) and punctuation; comments and char literals dropped."""
    tokens = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c in " \t\r\n":
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
        elif cpp and c == "#" and (i == 0 or text[text.rfind("\n", 0, i) + 1:i].strip() == ""):
            # Preprocessor line (with continuations): includes are not texts.
            while i < n and text[i] != "\n":
                i += 2 if text[i] == "\\" else 1
        elif c.isalpha() or c == "_":
            m = re.compile(r"[A-Za-z_0-9]+").match(text, i)
            word = m.group(0)
            j = m.end()
            if cpp and j < n and text[j] == '"' and word in ("u8", "u", "U", "L"):
                i = j  # string prefix: the literal follows
                continue
            if cpp and j < n and text[j] == '"' and word in ("R", "u8R", "uR", "UR", "LR"):
                m2 = re.compile(r'"([^()\\ ]{0,16})\(').match(text, j)
                if m2:
                    close = ")" + m2.group(1) + '"'
                    end = text.find(close, m2.end())
                    end = n if end < 0 else end
                    tokens.append(Token("str", text[m2.end():end], i))
                    i = end + len(close)
                    continue
            tokens.append(Token("id", word, i))
            i = j
        elif c.isdigit():
            m = re.compile(r"[0-9][0-9A-Za-z_.']*").match(text, i)
            i = m.end()
        elif c == '"' or (not cpp and c in "'`"):
            quote = c
            j = i + 1
            while j < n and text[j] != quote:
                if text[j] == "\\":
                    j += 1
                elif text[j] == "\n" and quote != "`":
                    break
                j += 1
            tokens.append(Token("str", _unescape(text[i + 1:j]), i))
            i = j + 1
        elif cpp and c == "'":
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        else:
            tokens.append(Token("punct", c, i))
            i += 1
    return tokens


def _argument_count_after(tokens, k):
    """From the token after the first argument: 1 + the number of top-level commas up to ')'."""
    depth = 0
    count = 1
    while k < len(tokens):
        t = tokens[k]
        if t.kind == "punct":
            if t.text in "([{":
                depth += 1
            elif t.text in ")]}":
                if depth == 0:
                    return count, k
                depth -= 1
            elif t.text == "," and depth == 0:
                count += 1
        k += 1
    return count, k


def _second_argument_is_nullopt(tokens, k):
    # k: the comma after the first argument
    rest = [t.text for t in tokens[k + 1:k + 6]]
    return rest[:4] == ["std", ":", ":", "nullopt"] and rest[4:5] == [")"] or rest[:2] == ["nullopt", ")"]


def scan_text(text, rel, cpp):
    tokens = tokenize(text, cpp)
    lines = text.split("\n")
    uses = []
    in_call = set()

    def line_of(pos):
        return text.count("\n", 0, pos) + 1

    calls = CPP_CALLS if cpp else QML_CALLS
    for idx, tok in enumerate(tokens):
        if tok.kind != "id":
            continue
        name = tok.text
        k = idx + 1
        if not cpp and name == "Tr" and k + 1 < len(tokens) and tokens[k].text == "." and tokens[k + 1].kind == "id":
            name = "Tr." + tokens[k + 1].text
            k += 2
        if name not in calls:
            continue
        if cpp and idx > 0 and tokens[idx - 1].text == "." :
            continue  # a member named L of some object
        if k >= len(tokens) or tokens[k].text != "(":
            continue
        k += 1
        pieces = []
        first = k
        while k < len(tokens) and tokens[k].kind == "str" and (cpp or not pieces):
            pieces.append(tokens[k].text)
            k += 1
        if not pieces or k >= len(tokens) or tokens[k].text not in (",", ")"):
            continue
        args, _ = _argument_count_after(tokens, k)
        rule = calls[name]
        plural = (rule == "always" or (rule == "second" and args >= 2 and not _second_argument_is_nullopt(tokens, k))
                  or (rule == "third" and args >= 3))
        for j in range(first, k):
            in_call.add(j)
        uses.append(Use("".join(pieces), plural, rel, line_of(tokens[first].pos), name))

    exempt = any(rel == p or rel.startswith(p + "/") for p in EXEMPT)
    if not exempt:
        for idx, tok in enumerate(tokens):
            if tok.kind != "str" or idx in in_call or not HAN.search(tok.text):
                continue
            line = line_of(tok.pos)
            if MARKER in lines[line - 1]:
                continue
            if cpp:
                # Adjacent literals form one text.
                if idx > 0 and tokens[idx - 1].kind == "str":
                    continue
                k = idx
                pieces = []
                while k < len(tokens) and tokens[k].kind == "str":
                    pieces.append(tokens[k].text)
                    k += 1
                value = "".join(pieces)
            else:
                value = tok.text
            uses.append(Use(value, False, rel, line, "literal"))
    return uses


def scan_sources(root=ROOT):
    uses = []
    for folder in SOURCE_DIRS:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if not path.is_file():
                continue
            suffix = path.suffix
            if suffix not in CPP_SUFFIXES and suffix not in QML_SUFFIXES:
                continue
            rel = path.relative_to(root).as_posix()
            text = path.read_text(encoding="utf-8", errors="replace")
            uses.extend(scan_text(text, rel, suffix in CPP_SUFFIXES))
    return uses
