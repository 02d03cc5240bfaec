/*
 * Decides whether a path belongs to a known application whose data must be kept. A table lists
 * applications by name patterns, each row with a category, a scope and a reason; matchApp() finds
 * the row for a folder or file name. compileAppRules() turns the user's folder layout into roots
 * split into lower-case components, and the two rules at the end use them: one for the homes of
 * sandboxed apps, one for the ordinary settings, data, state and cache folders. Both find the root
 * above a path, match the component right after it against the table, then look for exceptions
 * such as caches, logs and rebuildable folders. A hit means protected; no hit means that this rule
 * has no objection.
 */
#include "safety/ProtectedAppData.h"

#include "platform/HomeLayout.h"
#include "text/PathText.h"

#include <fnmatch.h>

namespace zelvo::ProtectionList {

// Built once and never changed, so the pointers matchApp() hands out stay valid for the rest of
// the program.
const std::vector<App>& apps()
{
    // Row order carries meaning, because the first matching row wins. Rows with `allData` stand
    // before those with `userData`: several identifiers of the first row also fit a broad pattern
    // in the first `userData` row, and would lose the protection of their caches if that row came
    // earlier. Put a narrow, stricter entry above any wider pattern that covers it.
    static const std::vector<App> table = {
        {Category::systemUI, AppScope::allData, {"com.apple.finder", "com.apple.dock", "com.apple.controlcenter*", "com.apple.systempreferences*", "com.apple.Settings*", "com.apple.SystemSettings*", "com.apple.notificationcenterui", "com.apple.Notes", "com.apple.mail", "com.apple.iCal", "com.apple.AddressBook", "com.apple.reminders", "com.apple.Photos", "com.apple.iChat", "com.apple.MobileSMS", "com.apple.KeychainAccess", "com.apple.TCC", "com.apple.sharedfilelist", "com.apple.bird", "com.apple.CloudDocs*", "com.apple.wallpaper", "com.apple.idleassetsd"},
         "系统界面与苹果个人数据应用：全部数据"},
        {Category::passwordManager, AppScope::allData, {"com.1password", "com.1password.*", "1Password*", "com.agilebits.*", "com.bitwarden.*", "Bitwarden", "com.lastpass.*", "LastPass", "com.dashlane.*", "Dashlane", "com.keepassx.*", "org.keepassx.*", "org.keepassxc.*", "KeePassXC", "KeePassX", "com.hicknhacksoftware.MacPass", "MacPass", "com.enpass.*", "Enpass", "com.authy.*", "Authy*", "com.yubico.*", "com.strongbox.*", "com.markmcguill.strongbox*", "Strongbox", "com.proton.pass*", "Proton Pass", "org.gnome.World.Secrets", "gnome-keyring", "org.keepassxc.KeePassXC"},
         "密码管理器与两步验证工具：全部数据都可能含密码库或密钥"},
        {Category::proxy, AppScope::allData, {"*clash*", "mihomo*", "*surge*", "*shadowsocks*", "*shadowrocket*", "*v2ray*", "*v2box*", "*xray*", "*nekoray*", "*sing-box*", "*singbox*", "*hiddify*", "*quantumult*", "Loon", "*.loon", "*.loon.*", "com.west2online.*", "com.crossutility.*", "ws.stash.*", "*openvpn*", "*tailscale*", "*zerotier*", "*wireguard*", "*nordvpn*", "*expressvpn*", "*protonvpn*", "*surfshark*", "*windscribe*", "*mullvad*", "*privateinternetaccess*", "com.cloudflare.1dot1dot1dot1*", "*amnezia*", "*astrill*", "*letsvpn*", "*lantern*"},
         "网络代理与 VPN 工具：配置、订阅与证书，删了无法上网或要重新配置"},
        {Category::virtualization, AppScope::allData, {"com.docker.*", "Docker", "Docker Desktop", "dev.orbstack", "dev.orbstack.*", "*.dev.orbstack", "OrbStack", "dev.kdrag0n.MacVirt", "com.utmapp.UTM", "com.getutm.UTM", "UTM", "com.vmware.fusion*", "VMware Fusion", "com.parallels.*", "Parallels", "org.virtualbox.*", "VirtualBox", "com.vagrant.*", "org.gnome.Boxes", "gnome-boxes", "virt-manager", "org.virt_manager.*", "com.usebottles.bottles", "bottles"},
         "虚拟机与容器：磁盘镜像与运行时状态"},
        {Category::security, AppScope::allData, {"com.crowdstrike.*", "com.sentinelone.*", "com.sentinel-labs.*", "com.eset.*", "com.jamf.*", "com.jamfsoftware.*", "com.paloaltonetworks.*", "com.cisco.anyconnect*", "com.cisco.secureclient*", "com.microsoft.wdav*", "com.sophos.*", "com.trendmicro.*", "com.kaspersky.*", "com.mcafee.*", "com.symantec.*", "com.bitdefender.*", "com.malwarebytes.*", "com.carbonblack.*", "com.vmware.carbonblack*", "com.tanium.*", "com.kandji.*", "com.addigy.*", "com.mosyle.*", "com.kolide.*", "com.zscaler.*", "com.netskope.*", "com.fortinet.*"},
         "杀毒、EDR 与企业设备管理软件：改动会触发防篡改告警"},
        {Category::proLicense, AppScope::allData, {"com.paceap.*", "com.native-instruments.*", "com.avid.*", "com.fabfilter.*", "com.izotope.*", "iZotope", "com.steinberg.*", "com.waves.*", "com.lasersoft-imaging.*"},
         "专业软件的授权与激活"},
        {Category::systemUI, AppScope::userData, {"com.apple.*", "org.pqrs.*", "Karabiner-Elements", "com.sogou.inputmethod.*", "com.baidu.inputmethod.*", "com.tencent.inputmethod.*", "com.googlecode.rimeime.*", "im.rime.*", "*.inputmethod.*", "*.inputmethod"},
         "苹果系统组件、键盘改键与输入法：设置与词库"},
        {Category::devAndAI, AppScope::userData, {"Code", "Code - Insiders", "VSCodium", "Cursor", "Windsurf", "Trae", "Trae CN", "Kiro", "Qoder*", "Zed", "com.microsoft.VSCode*", "com.visualstudio.code.*", "com.todesktop.*", "com.exafunction.windsurf", "dev.zed.*", "com.jetbrains.*", "JetBrains", "com.google.android.studio*", "com.sublimetext.*", "com.sublimehq.*", "Sublime Text*", "com.apple.dt.Xcode", "com.coteditor.CotEditor", "com.macromates.TextMate", "com.panic.Nova", "com.barebones.bbedit", "abnerworks.Typora", "Codex", "com.openai.codex", "codex-runtimes", "Claude", "com.anthropic.*", "ChatGPT", "com.openai.chat*", "Ollama", "com.ollama.*", "LM Studio", "com.lmstudio.*", "co.supertool.chatbox", "Chatbox", "page.jan.*", "Jan", "com.perplexity.*", "Perplexity", "Gemini", "com.google.GeminiMacOS", "com.quora.poe*", "Poe", "com.drawthings.*", "com.divamgupta.diffusionbee", "Cherry Studio", "com.kangfenmao.CherryStudio", "com.github.GitHubDesktop", "GitHub Desktop", "com.sublimemerge", "com.torusknot.SourceTree*", "com.git-tower.*", "com.fork.Fork", "com.axosoft.gitkraken", "com.googlecode.iterm2", "iTerm2", "net.kovidgoyal.kitty", "io.alacritty", "com.github.wez.wezterm", "co.zeit.hyper", "dev.warp.*", "com.termius*", "Termius", "com.mitchellh.ghostty", "com.postmanlabs.mac", "Postman", "com.konghq.insomnia", "Insomnia", "com.usebruno.app", "bruno", "com.proxyman.*", "com.charlesproxy.*", "com.getpaw.*", "com.luckymarmot.Paw", "com.telerik.Fiddler*", "com.sequel-ace.*", "com.sequelpro.*", "com.tinyapp.*", "com.dbeaver.*", "DBeaverData", "com.navicat.*", "PremiumSoft CyberTech", "com.mongodb.compass", "MongoDB Compass", "com.redis.RedisInsight", "com.pgadmin.*", "com.dbvis.*", "com.visualstudio.code*", "com.vscodium.*", "Code - OSS", "code-oss", "sublime-text", "sublime-merge", "nvim", "jetbrains-*", "com.getpostman.*", "io.github.shiftey.Desktop", "io.dbeaver.*", "org.gnome.Builder"},
         "代码编辑器、IDE、终端、Git 与数据库工具、AI 助手：项目配置、连接信息、本地历史与对话"},
        {Category::communication, AppScope::userData, {"com.tencent.xinWeChat", "com.tencent.WeWorkMac", "com.tencent.qq", "com.tencent.meeting", "com.alibaba.DingTalkMac", "com.alibaba.AliLang*", "com.bytedance.lark*", "com.electron.lark*", "Lark", "Feishu", "us.zoom.*", "zoom.us", "com.microsoft.teams*", "Microsoft Teams*", "com.tinyspeck.slackmacgap", "com.slack.*", "Slack", "com.hnc.Discord", "discord", "app.legcord.*", "org.telegram.*", "ru.keepcoder.Telegram", "Telegram Desktop", "net.whatsapp.*", "WhatsApp", "com.skype.*", "Skype", "com.cisco.webex*", "Webex", "com.ringcentral.*", "org.whispersystems.signal-desktop", "Signal", "com.readdle.smartemail*", "it.bloop.airmail*", "com.airmail.*", "com.postbox-inc.postbox", "com.microsoft.Outlook", "Microsoft Outlook", "com.microsoft.teams2", "com.line.*", "jp.naver.line*", "com.kakao.*", "TelegramDesktop", "telegram-desktop", "signal-desktop", "org.signal.*", "com.discordapp.*", "Element", "im.riot.*", "thunderbird", "evolution", "geary", "org.gnome.Evolution", "org.gnome.Geary"},
         "聊天、会议与邮件客户端：聊天记录、附件与登录状态"},
        {Category::notesAndDocs, AppScope::userData, {"notion.id", "com.notion.*", "Notion", "md.obsidian", "obsidian", "com.logseq.*", "Logseq", "com.evernote.*", "Evernote", "com.yinxiang.*", "com.microsoft.onenote*", "com.onenote.*", "net.shinyfrog.bear", "com.bear-writer.*", "com.ulyssesapp.*", "com.literatureandlatte.*", "com.dayoneapp.*", "com.goodnotes.*", "com.marginnote.*", "com.roamresearch.*", "com.reflect.*", "com.inkdrop.*", "com.craft.*", "com.lukilabs.lukiapp", "Craft", "com.typora.*", "com.uranusjr.macdown", "com.omnigroup.*", "com.culturedcode.*", "com.todoist.*", "com.ticktick.*", "com.any.do*", "com.microsoft.to-do*", "com.trello.*", "com.asana.*", "com.clickup.*", "com.monday.*", "com.airtable.*", "com.linear", "Linear", "com.microsoft.Word", "com.microsoft.Excel", "com.microsoft.Powerpoint", "com.kingsoft.wpsoffice.mac*", "com.youdao.*", "com.wiz.*", "com.flomoapp.*", "Joplin", "net.cozic.*", "libreoffice", "org.libreoffice.*", "onlyoffice", "org.onlyoffice.*"},
         "笔记、写作、任务与办公软件：用户自己写的内容"},
        {Category::creative, AppScope::userData, {"com.adobe.*", "Adobe", "com.bohemiancoding.*", "com.figma.*", "Figma", "com.framerx.*", "com.zeplin.*", "com.invisionapp.*", "com.principle.*", "com.pixelmatorteam.*", "com.seriflabs.*", "com.affinity*", "com.linearity.curve", "com.canva.*", "com.maxon.*", "com.autodesk.*", "com.sketchup.*", "com.blackmagic-design.*", "com.apple.FinalCut*", "com.apple.logic*", "com.apple.Motion", "com.apple.Compressor", "com.apple.iMovie*", "com.apple.garageband*", "com.apple.MainStage*", "com.lemon.lvpro*", "com.bytedance.CapCut*", "net.telestream.screenflow*", "com.techsmith.*", "com.cleanshot.*", "com.getcleanshot.*", "com.xnipapp.*", "GIMP", "org.gimp.*", "inkscape", "org.inkscape.*", "krita", "org.kde.krita", "blender", "org.blender.*", "kdenlive", "org.kde.kdenlive", "darktable", "org.darktable.*", "obs-studio", "com.obsproject.*", "audacity", "org.audacityteam.*"},
         "设计、视频与音频创作软件：工程文件、素材库、授权与预设"},
        {Category::utilities, AppScope::userData, {"com.runningwithcrayons.Alfred*", "Alfred", "com.raycast.*", "com.raycast-x.*", "com.blacktree.Quicksilver", "com.stairways.keyboardmaestro.*", "Keyboard Maestro", "com.hegenberg.*", "BetterTouchTool", "com.knollsoft.*", "com.manytricks.*", "com.surteesstudios.Bartender*", "com.jordanbaird.Ice", "com.bjango.istatmenus*", "eu.exelban.Stats", "com.monitorcontrol.*", "com.lwouis.alt-tab-macos", "com.amethyst.Amethyst", "com.noodlesoft.Hazel", "com.pilotmoon.*", "com.if.Amphetamine", "com.setapp.*", "Setapp", "com.macitbetter.*", "com.contextual.Contexts", "com.pointum.hazeover", "com.macpaw.*", "com.nektony.*", "com.freemacsoft.AppCleaner", "com.omnigroup.omnidisksweeper", "com.daisydiskapp.*", "com.tunabellysoftware.*", "com.binaryfruit.*", "com.grandperspectiv.*", "org.sparkle-project.*", "com.paddle.*", "com.devmate.*", "homebrew.mxcl.*", "com.google.keystone*", "com.DigiDNA.iMazing*", "com.shirtpocket.*", "com.bombich.*", "com.displaylink.*", "com.fujitsu.pfu.*", "com.JohnCoates.Aerial*", "Aerial", "*Fliqlo*"},
         "效率工具、菜单栏与窗口管理、系统工具：设置、授权与脚本"},
        {Category::fileTransfer, AppScope::userData, {"com.panic.transmit*", "com.binarynights.ForkLift*", "ch.sudo.cyberduck", "io.mountainduck", "Cyberduck", "Mountain Duck", "de.filezilla", "io.filezilla.*", "FileZilla", "com.teamviewer.*", "com.realvnc.*", "com.logmein.*", "com.anydesk.*", "com.microsoft.rdc*", "com.microsoft.rdc.macos", "com.citrix.*", "org.chromium.chromoting*", "com.google.chrome_remote_desktop*", "com.synology.*", "com.dropbox.*", "com.getdropbox.*", "Dropbox", "com.microsoft.OneDrive*", "OneDrive", "com.google.drivefs*", "com.google.GoogleDrive", "com.box.desktop*", "com.backblaze.*", "com.amazon.drive", "com.baidu.BaiduNetdisk*", "com.alicloud.smartdrive", "com.nutstore.*", "ws.agile.*", "org.xquartz.*", "remmina", "org.remmina.*", "Nextcloud", "com.nextcloud.*", "insync"},
         "文件传输、网盘客户端与远程控制：保存的连接、密钥与同步状态"},
        {Category::mediaLibrary, AppScope::userData, {"com.spotify.client", "Spotify", "com.apple.Music", "com.apple.podcasts", "com.apple.iBooksX", "com.apple.BKAgentService", "com.apple.TV", "com.colliderli.iina", "org.videolan.vlc", "io.mpv", "tv.plex.*", "Plex*", "com.netease.163music", "com.tencent.QQMusicMac", "com.kugou.*", "com.apple.Music*", "rhythmbox", "org.gnome.Rhythmbox3", "strawberry", "org.strawberrymusicplayer.*", "lollypop", "org.gnome.Lollypop", "elisa", "org.kde.elisa"},
         "音乐、播客、电子书与播放器：离线下载、资料库与播放记录"},
        {Category::science, AppScope::userData, {"com.mathworks.*", "MathWorks", "com.wolfram.*", "Wolfram*", "com.stata.*", "org.rstudio.*", "RStudio", "com.ibm.spss.*", "com.sas.*", "com.tableausoftware.*", "Tableau", "com.quicken.*", "zotero", "org.zotero.*"},
         "科研、统计与财务软件：授权、工作区与数据"},
        {Category::browserProfile, AppScope::userData, {"org.mozilla.*", "Firefox", "com.google.Chrome*", "com.brave.Browser*", "com.microsoft.edgemac*", "company.thebrowser.Browser", "com.vivaldi.Vivaldi", "com.operasoftware.*", "app.zen-browser.*", "com.kagi.kagimacOS", "company.thebrowser.dia", "chromium", "google-chrome*", "org.chromium.*", "microsoft-edge*", "com.microsoft.Edge*", "BraveSoftware", "vivaldi*", "opera*", "com.opera.*", "io.gitlab.librewolf-community", "org.gnome.Epiphany", "app.zen_browser.*", "one.ablaze.floorp"},
         "浏览器：书签、历史、密码与扩展"},
    };
    return table;
}

// With the table empty, compileAppRules() produces no exemptions and the loop in containerRule()
// has nothing to try. An entry added here needs a two-character lead before its path below the
// home folder, because the compiler cuts two characters off.
const std::vector<std::string>& containerExemptions()
{
    // The two exempted folders of the messenger's sandbox container have no Linux form.
    static const std::vector<std::string> table = {};
    return table;
}

namespace {

// Lower-case letters are left out on purpose of the format, which is why callers must pass the
// name in its original case.
bool isTeamIdChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Takes the name in both its given and its lower-case form; they must describe the same text,
// since the first test reads one and the last test the other.
bool matchesPattern(const std::string& pattern, const std::string& name, const std::string& lowerName)
{
    if (PathText::globMatch(pattern, name, true))
        return true;
    // A pattern with wildcards says itself how far it reaches, so the extension by a dot below is
    // not applied to it.
    if (pattern.find_first_of("*?") != std::string::npos)
        return false;
    // A plain pattern also covers names that go on after a dot. "com.vendor.app" thus takes in
    // "com.vendor.app.helper" but not "com.vendor.application", because the dot is part of the
    // prefix.
    const std::string prefix = PathText::lower(pattern) + ".";
    return PathText::startsWith(lowerName, prefix);
}

} // namespace

// Strips what may surround an identifier, a file ending, then a group prefix, then a team prefix,
// before the table is searched. "ABCDE12345.com.vendor.app.plist" loses its ending and then its
// first 11 characters, and "com.vendor.app" is looked up. Gives null when no row fits.
const App* matchApp(std::string_view rawName)
{
    std::string name(rawName);
    std::string lowered = PathText::lower(name);
    // One ending at most is removed. Both strings are cut by the same length so that they stay two
    // forms of one name.
    for (std::string_view suffix : {".plist", ".savedstate", ".binarycookies"}) {
        if (PathText::endsWith(lowered, suffix)) {
            name.resize(name.size() - suffix.size());
            lowered.resize(lowered.size() - suffix.size());
            break;
        }
    }
    // The 6 is the length of "group.". This has to happen before the team test, which expects the
    // ten characters at the very start: "group.ABCDE12345.com.vendor" is reduced in two steps.
    if (PathText::startsWith(lowered, "group.")) {
        name.erase(0, 6);
        lowered = PathText::lower(name);
    }
    // A developer-team prefix: ten capitals or digits and a dot before the identifier.
    if (name.size() >= 12 && name.find('.') == 10) {
        // A dot at index 10 is not enough, as an ordinary word can have ten letters:
        // "myprograms.tool" keeps its first part because that is in lower case.
        bool team = true;
        for (size_t i = 0; i < 10; ++i)
            team = team && isTeamIdChar(name[i]);
        if (team) {
            // Removes the ten characters and the dot.
            name.erase(0, 11);
            lowered = PathText::lower(name);
        }
    }
    // Searched in table order, row by row and pattern by pattern, which is what gives the earlier
    // rows precedence.
    for (const App& app : apps()) {
        for (const std::string& pattern : app.ids) {
            if (matchesPattern(pattern, name, lowered))
                return &app;
        }
    }
    return nullptr;
}

namespace detail {

namespace {

// Sub-paths below a Flatpak app's home whose contents always pass: its cache folder. A Snap
// keeps its cache in each revision folder ("<revision>/.cache"), tested by position.
const std::vector<std::string>& flatpakCacheSubpath()
{
    // One component below the app's own folder. It is kept as a list so that hasLowerPrefix() can
    // compare it at an offset.
    static const std::vector<std::string> cache = {"cache"};
    return cache;
}

// Tells whether `prefix` stands in the components from `offset` on. Both sides must already be in
// lower case, since the comparison is exact.
bool hasLowerPrefix(const std::vector<std::string>& lowerComps, const std::vector<std::string>& prefix, size_t offset = 0)
{
    // Checked first so that the loop cannot read past the end; a path shorter than the prefix
    // simply does not match.
    if (lowerComps.size() < offset + prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (lowerComps[offset + i] != prefix[i])
            return false;
    }
    return true;
}

// Splits the roots into two families. containerRule() looks at the sandbox homes and
// locationRootRule() at the rest, so a root is considered by exactly one of them.
bool isContainerKind(LocationKind kind) { return kind == LocationKind::flatpak || kind == LocationKind::snap; }

// The longest root of the wanted family that holds the path below it; the earlier wins a tie.
// (The two app-home roots never nest, so for them this is also the first that matches.)
const LocationRoot* findRoot(const AppRules& rules, const std::vector<std::string>& lowered, bool containers)
{
    // The longest match matters when one configured folder lies inside another. With data in
    // "/home/u/share" (3 components) and the cache in "/home/u/share/cache" (4), a path
    // "/home/u/share/cache/app/x" fits both; the cache root wins, and the path is judged as cache
    // and not as data.
    const LocationRoot* root = nullptr;
    for (const LocationRoot& candidate : rules.roots) {
        if (isContainerKind(candidate.kind) != containers)
            continue;
        // The strict size test demands at least one component below the root. attribute() depends
        // on it when it reads the component after the root, and the root folder itself is
        // therefore never attributed to an application.
        if (candidate.components.size() < lowered.size() && hasLowerPrefix(lowered, candidate.components)
            && (!root || candidate.components.size() > root->components.size()))
            root = &candidate;
    }
    return root;
}

// Takes a copy, leaving the caller's components in their original case for matchApp().
std::vector<std::string> lowerAll(std::vector<std::string> comps)
{
    for (auto& c : comps)
        c = PathText::lower(c);
    return comps;
}

// The root the path lies below and the application named by the component right after it.
struct Attribution {
    // Points into the rules passed in, so an attribution must not outlive them; `app` points into
    // the static table and has no such limit.
    const LocationRoot* root;
    const App* app;
    // Position of the application's name among the path's components, equal to the number of
    // components in the root.
    size_t appIndex;
};

// Gives nothing both when the path lies under no root of the wanted family and when the name is
// not in the table; either way the calling rule does not protect it. `components` and `lowered`
// must be the same path, component for component.
std::optional<Attribution> attribute(const AppRules& rules, const std::vector<std::string>& components,
    const std::vector<std::string>& lowered, bool containers)
{
    const LocationRoot* root = findRoot(rules, lowered, containers);
    if (!root)
        return std::nullopt;
    // For a root "/home/u/.config" the components are "home", "u" and ".config", so the
    // application's name is at index 3. findRoot() has made sure that it exists.
    const size_t appIndex = root->components.size();
    // The name goes in with its original case, because a team prefix is recognised by its
    // capitals.
    const App* app = matchApp(components[appIndex]);
    if (!app)
        return std::nullopt;
    return Attribution{root, app, appIndex};
}

} // namespace

// Splits the layout's folders once, so that judging a path needs component comparisons alone. The
// result holds copies: if the layout changes, the rules have to be compiled again.
AppRules compileAppRules(const HomeLayout& layout)
{
    AppRules rules;
    // When two folders of the layout are the same, the earlier entry decides the kind, since
    // findRoot() replaces its choice for a longer root only. A cache folder set to the same place
    // as the data folder is thus judged as data, which protects more.
    const std::pair<std::string, LocationKind> roots[] = {
        {layout.configHome, LocationKind::data},
        {layout.dataHome, LocationKind::data},
        {layout.stateHome, LocationKind::state},
        {layout.cacheHome, LocationKind::cache},
        {layout.flatpakAppData(), LocationKind::flatpak},
        {layout.snapUserData(), LocationKind::snap},
    };
    for (const auto& [folder, kind] : roots)
        rules.roots.push_back({PathText::lowerComponents(folder), kind});
    for (const std::string& exemption : containerExemptions()) {
        // Exemptions are written relative to the home folder, so its components are put in front
        // to make them comparable with full paths.
        std::vector<std::string> comps = PathText::lowerComponents(layout.home);
        for (auto& c : PathText::lowerComponents(std::string_view(exemption).substr(2)))
            comps.push_back(std::move(c));
        rules.exemptions.push_back(std::move(comps));
    }
    return rules;
}

namespace {

// An application's log file: "<name>.log" or a rotated copy ("<name>.log.1", "<name>.log.gz").
bool isLogFileName(std::string_view lower)
{
    const size_t at = lower.find(".log");
    // In "lsp.log" the ending starts at 3, and 3 + 4 is the whole length. "lsp.log.1" passes
    // through the dot that follows; "a.logs" fails, and so does a bare ".log", where nothing
    // stands before the ending.
    return at != std::string_view::npos && at > 0 && (at + 4 == lower.size() || lower[at + 4] == '.');
}

// Inside a temporary folder a sandboxed app keeps in its data or settings folder: a Flatpak app's
// "data/.../temp", a Snap's "<revision>/.local/share/.../tmp".
bool insideSandboxTemp(LocationKind kind, const std::vector<std::string>& lowered, size_t restStart)
{
    // `from` becomes the first component below the data or settings folder. Any other layout
    // returns false, so a "tmp" folder elsewhere in the app's home gets no exception.
    size_t from = restStart;
    if (kind == LocationKind::flatpak && lowered.size() > restStart && (lowered[restStart] == "data" || lowered[restStart] == "config"))
        from = restStart + 1;
    else if (kind == LocationKind::snap && lowered.size() > restStart + 2 && lowered[restStart + 1] == ".config")
        from = restStart + 2;
    else if (kind == LocationKind::snap && lowered.size() > restStart + 3 && lowered[restStart + 1] == ".local"
             && lowered[restStart + 2] == "share")
        from = restStart + 3;
    else
        return false;
    // Stops one short of the last component, so the contents of a temporary folder qualify and the
    // folder itself does not: "data/app/temp/x" is inside, "data/app/temp" is not.
    for (size_t i = from; i + 1 < lowered.size(); ++i)
        if (lowered[i] == "temp" || lowered[i] == "tmp")
            return true;
    return false;
}

// Compares whole names and includes the last component, so a rebuildable folder passes itself,
// along with everything below it. This differs from the temporary folders above.
bool anyRebuildable(const std::vector<std::string>& lowered, size_t from)
{
    const auto& rebuildable = rebuildableNames();
    for (size_t i = from; i < lowered.size(); ++i)
        if (rebuildable.count(lowered[i]))
            return true;
    return false;
}

} // namespace

// Protects everything in a known app's sandbox home except what one of the tests lets through. An
// empty result can mean an unknown app, a path elsewhere or an exception that applied; the caller
// cannot tell these apart. The cache and temporary-folder exceptions come before the scope is
// looked at, so they hold for `allData` applications too, unlike in locationRootRule().
std::optional<Hit> containerRule(const AppRules& rules, const std::vector<std::string>& components)
{
    const auto lowered = lowerAll(components);
    const auto found = attribute(rules, components, lowered, true);
    if (!found)
        return std::nullopt;
    const auto [root, app, appIndex] = *found;
    const size_t restStart = appIndex + 1;
    // Counts the components below the app's folder, 0 for that folder itself. It cannot wrap
    // around, because the app's name is a component of the path and `restStart` is at most the
    // size.
    const size_t restSize = lowered.size() - restStart;
    // The contents of the app's cache folder pass; the folder itself does not.
    const bool flatpakCache = root->kind == LocationKind::flatpak && hasLowerPrefix(lowered, flatpakCacheSubpath(), restStart);
    // The component at `restStart` is the revision and may have any name, so two components are
    // needed before the cache folder can be recognised.
    const bool snapCache = root->kind == LocationKind::snap && restSize >= 2 && lowered[restStart + 1] == ".cache";
    // For a Flatpak app "cache/x" has 2 components and passes; for a Snap "12/.cache/x" has 3 and
    // passes.
    if ((flatpakCache && restSize > 1) || (snapCache && restSize > 2))
        return std::nullopt;
    // The cache folder itself, "cache" or "12/.cache", is refused right here, so that none of the
    // later exceptions can release it.
    if ((flatpakCache && restSize == 1) || (snapCache && restSize == 2))
        return Hit{app->category, app->why};
    // So do the contents of the temporary folders it keeps in its data and settings folders.
    if (insideSandboxTemp(root->kind, lowered, restStart))
        return std::nullopt;
    for (const auto& exemption : rules.exemptions) {
        // An exempted folder matches its own components, so it passes together with its contents.
        if (hasLowerPrefix(lowered, exemption))
            return std::nullopt;
    }
    // An app whose own data alone is protected lets the rebuildable folders of its settings pass,
    // as it does in the user's own settings folder.
    if (app->scope == AppScope::userData && anyRebuildable(lowered, restStart))
        return std::nullopt;
    // Whatever no exception has released is protected, including the app's own top folder and any
    // subfolder unknown to these tests.
    return Hit{app->category, app->why};
}

// The counterpart of containerRule() for the ordinary folders of the user. Here the scope is
// decided first, and the exceptions after it serve `userData` applications alone.
std::optional<Hit> locationRootRule(const AppRules& rules, const std::vector<std::string>& components)
{
    // Roots and rebuildable names are compared in lower case, while `components` keeps the
    // spelling that matchApp() needs.
    const auto lowered = lowerAll(components);
    const auto found = attribute(rules, components, lowered, false);
    if (!found)
        return std::nullopt;
    const auto [root, app, appIndex] = *found;
    // Returns before any exception, so even the cache and log files of such an application are
    // kept. Moving this test further down would open them to deletion.
    if (app->scope == AppScope::allData)
        return Hit{app->category, app->why};
    // The user's cache folder holds nothing an application cannot rebuild: a known name there
    // protects nothing of an application whose own data alone is protected.
    if (root->kind == LocationKind::cache)
        return std::nullopt;
    // Nor its log files in its state folder (an editor's "lsp.log").
    if (root->kind == LocationKind::state && lowered.size() == appIndex + 2 && isLogFileName(lowered.back()))
        return std::nullopt;
    // The search starts below the application's folder, so an application whose own name equals a
    // rebuildable one is not released by it.
    if (anyRebuildable(lowered, appIndex + 1))
        return std::nullopt;
    // The application's folder itself ends here: nothing follows its name, so the search above has
    // no component to look at and the folder stays protected.
    return Hit{app->category, app->why};
}

} // namespace detail
} // namespace zelvo::ProtectionList
