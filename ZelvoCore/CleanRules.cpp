/*
 * Builds a fixed table of cache and log locations to clean and finds the rule that covers a given
 * path. Written rows are copied as they stand, while Electron and Chromium rules are multiplied
 * out from a list of applications and a list of cache folders. The table is built once, on the
 * first call of all(), and the lookups read it: ruleCovering through an index per home that points
 * into it, confirmBases through a list derived from it. Paths keep their leading "~" until
 * baseDirectory puts a home in its place.
 */
#include "CleanRules.h"

#include "AppPaths.h"
#include "Unicode.h"


#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zelvo {
namespace {

// One row written by hand. Plain pointers let the tables be constexpr. A row has no kind, because
// appendWritten gives one kind to a whole table, so rows of different kinds can't share a table.
struct WrittenRule {
    // buildTable doesn't look for duplicate ids, and generated rules use the same prefixes. A new
    // id has to differ from those too: "ai.codex.home-cache" stands beside the generated
    // "ai.codex.cache".
    const char* id;
    // The name to show comes first. Anything after the first " · " is cut off by displayName.
    const char* app;
    // Must start with "~", since baseDirectory drops the first character unseen and puts the home
    // there.
    const char* path;
    // True puts the rule's base folder in confirmBases. The rows for log folders all have false;
    // large downloads such as models and browser engines have true.
    bool confirm;
    const char* basis;
};

constexpr WrittenRule kXcodeRules[] = {
    {"devtools.xcode.derived-data", "Xcode · com.apple.dt.Xcode", "~/Library/Developer/Xcode/DerivedData/*", true,
     "Xcode 的构建中间产物与索引（Xcode › 设置 › Locations 可见其位置），删除后下次构建重新生成，首次构建变慢"},
    {"devtools.xcode.ios-device-support", "Xcode · com.apple.dt.Xcode", "~/Library/Developer/Xcode/iOS DeviceSupport/*", true,
     "连接 iPhone / iPad 调试时从设备复制的系统符号，每个系统版本一份，再次连接设备会重新复制（耗时数分钟）"},
    {"devtools.xcode.watchos-device-support", "Xcode · com.apple.dt.Xcode", "~/Library/Developer/Xcode/watchOS DeviceSupport/*", true,
     "连接 Apple Watch 调试时复制的系统符号，再次连接会重新复制"},
    {"devtools.xcode.tvos-device-support", "Xcode · com.apple.dt.Xcode", "~/Library/Developer/Xcode/tvOS DeviceSupport/*", true,
     "连接 Apple TV 调试时复制的系统符号，再次连接会重新复制"},
    {"devtools.xcode.visionos-device-support", "Xcode · com.apple.dt.Xcode", "~/Library/Developer/Xcode/visionOS DeviceSupport/*", true,
     "连接 Apple Vision Pro 调试时复制的系统符号，再次连接会重新复制"},
    {"devtools.xcode.macos-device-support", "Xcode · com.apple.dt.Xcode", "~/Library/Developer/Xcode/macOS DeviceSupport/*", true,
     "调试其他 Mac 时复制的系统符号，再次连接会重新复制"},
    {"devtools.xcode.documentation-cache", "Xcode · com.apple.dt.Xcode", "~/Library/Developer/Xcode/DocumentationCache/*", false,
     "Xcode 文档查看器的缓存，打开文档时重新生成"},
    {"devtools.xcode.caches", "Xcode · com.apple.dt.Xcode", "~/Library/Caches/com.apple.dt.Xcode/*", false,
     "Xcode 自身的网络与界面缓存"},
    {"devtools.swiftpm.cache", "Swift Package Manager", "~/Library/Caches/org.swift.swiftpm/*", true,
     "Swift 包管理器下载的依赖仓库缓存，构建时重新下载"},
    {"devtools.swiftpm.home-cache", "Swift Package Manager", "~/.swiftpm/cache/*", true,
     "Swift 包管理器的依赖缓存（本机观察到的位置），构建时重新下载"},
    {"devtools.ios.software-updates", "访达 / 音乐 · 设备固件", "~/Library/iTunes/iPhone Software Updates/*", true,
     "为 iPhone 下载的系统固件（.ipsw），恢复或更新设备时可重新下载"},
    {"devtools.ipad.software-updates", "访达 / 音乐 · 设备固件", "~/Library/iTunes/iPad Software Updates/*", true,
     "为 iPad 下载的系统固件（.ipsw），恢复或更新设备时可重新下载"},
};

// Rows name subfolders where the parent also holds things that must stay: Cargo has three rows
// instead of one for ~/.cargo, which leaves the installed commands in ~/.cargo/bin uncovered. A
// tool with two possible cache locations, such as Go or node-gyp, gets one row and one id for
// each.
constexpr WrittenRule kPackageRules[] = {
    {"devtools.npm.cache", "npm", "~/.npm/_cacache/*", true,
     "npm 的内容寻址缓存（npm cache 命令管理的目录），安装依赖时重新下载"},
    {"devtools.npm.logs", "npm", "~/.npm/_logs/*", false,
     "npm 每次运行留下的调试日志"},
    {"devtools.npm.npx", "npm", "~/.npm/_npx/*", true,
     "npx 临时安装的命令行工具，下次运行 npx 时重新下载"},
    {"devtools.npm.prebuilds", "npm", "~/.npm/_prebuilds/*", false,
     "原生模块的预编译二进制缓存，安装时重新下载"},
    {"devtools.yarn.cache", "Yarn", "~/Library/Caches/Yarn/*", true,
     "Yarn 1.x 的全局包缓存（yarn cache dir 的默认位置），安装依赖时重新下载"},
    {"devtools.yarn.berry-cache", "Yarn", "~/.yarn/berry/cache/*", true,
     "Yarn 2+ 的全局包缓存，安装依赖时重新下载"},
    {"devtools.pnpm.store", "pnpm", "~/Library/pnpm/store/*", true,
     "pnpm 的全局内容存储（pnpm store path 的默认位置）；已安装的 node_modules 是硬链接，不受影响，新安装时重新下载"},
    {"devtools.pnpm.cache", "pnpm", "~/Library/Caches/pnpm/*", true,
     "pnpm 的元数据缓存"},
    {"devtools.bun.cache", "Bun", "~/.bun/install/cache/*", true,
     "Bun 的全局安装缓存，安装依赖时重新下载"},
    {"devtools.deno.cache", "Deno", "~/Library/Caches/deno/*", true,
     "Deno 的依赖与编译缓存（DENO_DIR 的默认位置），运行时重新下载"},
    {"devtools.node-gyp.cache", "node-gyp", "~/Library/Caches/node-gyp/*", false,
     "编译原生模块用的 Node.js 头文件，需要时重新下载"},
    {"devtools.node-gyp.xdg-cache", "node-gyp", "~/.cache/node-gyp/*", false,
     "编译原生模块用的 Node.js 头文件，需要时重新下载"},
    {"devtools.electron.cache", "Electron", "~/Library/Caches/electron/*", true,
     "Electron 运行时的下载缓存，构建 Electron 应用时重新下载"},
    {"devtools.electron-builder.cache", "electron-builder", "~/Library/Caches/electron-builder/*", true,
     "electron-builder 打包工具链的下载缓存"},
    {"devtools.cypress.cache", "Cypress", "~/Library/Caches/Cypress/*", true,
     "Cypress 测试运行器的二进制缓存，下次安装时重新下载"},
    {"devtools.playwright.browsers", "Playwright", "~/Library/Caches/ms-playwright/*", true,
     "Playwright 下载的浏览器内核（Chromium / Firefox / WebKit），执行 npx playwright install 即可重新下载；删除前统一确认（2026-09-29 用户同意从保护名单移出）"},
    {"devtools.puppeteer.cache", "Puppeteer", "~/.cache/puppeteer/*", true,
     "Puppeteer 下载的浏览器内核，安装时重新下载"},
    {"devtools.typescript.cache", "TypeScript", "~/Library/Caches/typescript/*", false,
     "编辑器自动获取的类型定义缓存"},
    {"devtools.pip.cache", "pip", "~/Library/Caches/pip/*", true,
     "pip 的下载与构建缓存（pip cache dir 的默认位置），安装时重新下载"},
    {"devtools.uv.cache", "uv", "~/.cache/uv/*", true,
     "uv 的包缓存（uv cache dir 的默认位置），安装时重新下载"},
    {"devtools.poetry.cache", "Poetry", "~/Library/Caches/pypoetry/*", true,
     "Poetry 的包缓存与虚拟环境缓存目录"},
    {"devtools.pipenv.cache", "Pipenv", "~/Library/Caches/pipenv/*", true,
     "Pipenv 的下载缓存"},
    {"devtools.conda.pkgs", "Conda", "~/.conda/pkgs/*", true,
     "Conda 下载的包归档（conda clean 管理的目录），创建环境时重新下载"},
    {"devtools.pre-commit.cache", "pre-commit", "~/.cache/pre-commit/*", true,
     "pre-commit 安装的钩子环境，下次提交时重新安装"},
    {"devtools.cargo.registry-cache", "Cargo", "~/.cargo/registry/cache/*", true,
     "Cargo 下载的 crate 压缩包，构建时重新下载"},
    {"devtools.cargo.registry-src", "Cargo", "~/.cargo/registry/src/*", true,
     "Cargo 解压出来的 crate 源码，构建时从压缩包重新解压或下载"},
    {"devtools.cargo.git-checkouts", "Cargo", "~/.cargo/git/checkouts/*", true,
     "Cargo 的 git 依赖检出，构建时重新检出"},
    {"devtools.rustup.downloads", "rustup", "~/.rustup/downloads/*", false,
     "rustup 安装工具链时的下载残留"},
    {"devtools.rustup.tmp", "rustup", "~/.rustup/tmp/*", false,
     "rustup 的临时目录"},
    {"devtools.go.build-cache", "Go", "~/Library/Caches/go-build/*", true,
     "Go 的编译缓存（go env GOCACHE 在 macOS 上的默认位置），go clean -cache 清的就是它"},
    {"devtools.go.xdg-build-cache", "Go", "~/.cache/go-build/*", true,
     "Go 的编译缓存（设置了 XDG_CACHE_HOME 时的位置）"},
    {"devtools.gradle.caches", "Gradle", "~/.gradle/caches/*", true,
     "Gradle 的依赖与构建缓存，构建时重新下载"},
    {"devtools.gradle.wrapper", "Gradle", "~/.gradle/wrapper/dists/*", true,
     "Gradle Wrapper 下载的 Gradle 发行版，项目构建时按需重新下载"},
    {"devtools.maven.repository", "Maven", "~/.m2/repository/*", true,
     "Maven 的本地仓库（依赖下载缓存），构建时重新下载；如果手动 install 过本地构件，删除后需要重新 install"},
    {"devtools.android.cache", "Android SDK", "~/.android/cache/*", false,
     "Android SDK 工具的下载缓存"},
    {"devtools.android.build-cache", "Android Gradle 插件", "~/.android/build-cache/*", true,
     "Android Gradle 插件的构建缓存"},
    {"devtools.cocoapods.cache", "CocoaPods", "~/Library/Caches/CocoaPods/*", true,
     "CocoaPods 的 Pod 下载缓存（pod cache clean 管理的目录）"},
    {"devtools.cocoapods.repos", "CocoaPods", "~/.cocoapods/repos/*", true,
     "CocoaPods 的 Spec 仓库克隆，pod install 时重新拉取（新版默认用 CDN，不再需要它）"},
    {"devtools.carthage.cache", "Carthage", "~/Library/Caches/org.carthage.CarthageKit/*", true,
     "Carthage 的依赖下载缓存"},
    {"devtools.pub.hosted", "Dart / Flutter", "~/.pub-cache/hosted/*", true,
     "Dart 包管理器下载的依赖，pub get 时重新下载（全局激活的命令在 bin 目录，不受影响）"},
    {"devtools.nuget.packages", ".NET · NuGet", "~/.nuget/packages/*", true,
     "NuGet 的全局包目录，还原时重新下载"},
    {"devtools.bundler.cache", "Bundler", "~/.bundle/cache/*", true,
     "Bundler 的 gem 下载缓存"},
    {"devtools.terraform.plugin-cache", "Terraform", "~/.terraform.d/plugin-cache/*", true,
     "Terraform 的 Provider 插件缓存，init 时重新下载"},
    {"devtools.homebrew.downloads", "Homebrew", "~/Library/Caches/Homebrew/*", false,
     "Homebrew 的下载缓存（brew --cache 的位置），brew cleanup 清的就是它；已安装的软件不受影响"},
    {"devtools.homebrew.logs", "Homebrew", "~/Library/Logs/Homebrew/*", false,
     "Homebrew 安装与编译日志"},
};

// Kept apart from kPackageRules so that buildTable can place these rows after the editors; the
// order of the tables there is the order of all().
constexpr WrittenRule kJetBrainsUnityRules[] = {
    {"devtools.jetbrains.caches", "JetBrains IDE", "~/Library/Caches/JetBrains/*", true,
     "JetBrains IDE 的索引与本地缓存（IDE 的「清除缓存」功能清的就是它），下次打开项目时重建索引，耗时较长"},
    {"devtools.jetbrains.logs", "JetBrains IDE", "~/Library/Logs/JetBrains/*", false,
     "JetBrains IDE 的运行日志"},
    {"devtools.unity.package-cache", "Unity", "~/Library/Unity/cache/*", true,
     "Unity 包管理器的全局缓存，打开项目时重新下载"},
};

// The row for stale state files matches by the start of a file name and not by folder. Its two
// leading dots are what keeps the real state file, which has one, out of the pattern.
constexpr WrittenRule kAiToolRules[] = {
    {"ai.chatgpt.caches", "ChatGPT · com.openai.chat", "~/Library/Caches/com.openai.chat/*", false,
     "ChatGPT 桌面版的网络缓存"},
    {"ai.codex.home-cache", "Codex CLI", "~/.codex/cache/*", false,
     "Codex 命令行的缓存目录；其中的会话索引与应用目录在保护名单里，判定时会被排除"},
    {"ai.codex.packages", "Codex CLI", "~/.codex/packages/*", true,
     "Codex 下载的运行时组件，需要时重新下载"},
    {"ai.codex.stale-state-tmp", "Codex CLI", "~/.codex/..codex-global-state.json.tmp-*", false,
     "写入全局状态时留下的临时副本（本机观察到数十个、跨越数月未被清理），正式文件是 .codex-global-state.json，不受影响"},
    {"ai.codex.runtimes", "Codex", "~/.cache/codex-runtimes/*", true,
     "Codex 下载的语言运行时，需要时重新下载"},
    {"ai.huggingface.hub", "Hugging Face", "~/.cache/huggingface/hub/*", true,
     "Hugging Face 库自动下载的模型缓存（huggingface-cli delete-cache 管理的目录），再次使用时重新下载，模型可能很大"},
    {"ai.huggingface.datasets", "Hugging Face", "~/.cache/huggingface/datasets/*", true,
     "Hugging Face datasets 库的数据集缓存，再次使用时重新下载"},
    {"ai.torch.hub", "PyTorch", "~/.cache/torch/hub/*", true,
     "PyTorch Hub 自动下载的模型权重缓存，再次使用时重新下载"},
    {"ai.whisper.models", "OpenAI Whisper", "~/.cache/whisper/*", true,
     "Whisper 自动下载的模型缓存，再次使用时重新下载"},
    {"ai.modelscope.hub", "ModelScope", "~/.cache/modelscope/hub/*", true,
     "ModelScope 自动下载的模型缓存，再次使用时重新下载"},
};

// These rows cover HTTP caches under ~/Library/Caches, while appendChromium generates rules under
// Application Support for the same browsers. The ids end in "caches", which no generated id does,
// so the two sets don't collide.
constexpr WrittenRule kBrowserCacheRules[] = {
    {"browser.chrome.caches", "Google Chrome · com.google.Chrome", "~/Library/Caches/Google/Chrome/Default/Cache/*", false,
     "Chrome 的 HTTP 缓存（chrome://version 里「资料路径」对应的缓存目录）"},
    {"browser.edge.caches", "Microsoft Edge · com.microsoft.edgemac", "~/Library/Caches/Microsoft Edge/Default/Cache/*", false,
     "Edge 的 HTTP 缓存"},
    {"browser.brave.caches", "Brave · com.brave.Browser", "~/Library/Caches/BraveSoftware/Brave-Browser/Default/Cache/*", false,
     "Brave 的 HTTP 缓存"},
    {"browser.arc.caches", "Arc · company.thebrowser.Browser", "~/Library/Caches/Arc/User Data/Default/Cache/*", false,
     "Arc 的 HTTP 缓存"},
    {"browser.firefox.caches", "Firefox · org.mozilla.firefox", "~/Library/Caches/Firefox/Profiles/*", false,
     "Firefox 各资料的磁盘缓存（cache2 等），书签与历史在 Application Support 下，不受影响"},
    {"browser.safari.caches", "Safari · com.apple.Safari", "~/Library/Caches/com.apple.Safari/*", false,
     "Safari 的网页与图标缓存；书签、历史、阅读列表在 ~/Library/Safari 下，受保护"},
    {"browser.safari.container-caches", "Safari · com.apple.Safari", "~/Library/Containers/com.apple.Safari/Data/Library/Caches/*", false,
     "Safari 沙盒容器里的缓存"},
};

// Many of these folders sit in Application Support beside data that can't be fetched again, so
// each row goes down to the cache folder itself. Shortening a path by one level would widen the
// rule to its neighbours.
constexpr WrittenRule kAppRules[] = {
    {"apps.wechat.logs", "微信 · com.tencent.xinWeChat", "~/Library/Containers/com.tencent.xinWeChat/Data/Documents/app_data/log/*", false,
     "微信的运行日志（xlog），不含聊天记录；保护名单里经确认放行的位置"},
    {"apps.wechat.mini-program-runtime", "微信 · com.tencent.xinWeChat", "~/Library/Containers/com.tencent.xinWeChat/Data/.wxapplet/WMPF/*", true,
     "微信小程序运行框架（WMPF），打开小程序时重新下载；保护名单里经确认放行的位置"},
    {"apps.steam.appcache", "Steam · com.valvesoftware.steam", "~/Library/Application Support/Steam/appcache/*", false,
     "Steam 客户端的应用信息缓存，启动时重新获取；游戏本体在 steamapps 目录，不受影响"},
    {"apps.steam.htmlcache", "Steam · com.valvesoftware.steam", "~/Library/Application Support/Steam/config/htmlcache/*", false,
     "Steam 内置浏览器（商店、社区页面）的缓存"},
    {"apps.steam.depotcache", "Steam · com.valvesoftware.steam", "~/Library/Application Support/Steam/depotcache/*", false,
     "Steam 下载游戏时的清单缓存，更新时重新下载"},
    {"apps.steam.logs", "Steam · com.valvesoftware.steam", "~/Library/Application Support/Steam/logs/*", false,
     "Steam 客户端日志"},
    {"apps.adobe.media-cache-files", "Adobe Premiere Pro / After Effects", "~/Library/Application Support/Adobe/Common/Media Cache Files/*", true,
     "Adobe 视频软件的媒体缓存（软件首选项「媒体缓存」里的「删除」清的就是它），打开工程时重新生成，大工程耗时较长"},
    {"apps.adobe.media-cache", "Adobe Premiere Pro / After Effects", "~/Library/Application Support/Adobe/Common/Media Cache/*", true,
     "Adobe 视频软件的媒体缓存数据库，打开工程时重建"},
    {"apps.adobe.peak-files", "Adobe Premiere Pro / Audition", "~/Library/Application Support/Adobe/Common/Peak Files/*", true,
     "音频波形缓存（.pek），打开工程时重新生成"},
    {"apps.wetype.image-cache", "微信输入法 · WeType", "~/Library/Application Support/WeType/com.onevcat.Kingfisher.ImageCache.WeType/*", false,
     "Kingfisher 图片缓存库的磁盘缓存（目录名即缓存库的命名规则，本机观察到的位置），用到时重新下载；词库与设置不在这里"},
    {"apps.google-updater.crx-cache", "Google 更新器 · com.google.GoogleUpdater", "~/Library/Application Support/Google/GoogleUpdater/crx_cache/*", false,
     "Google 更新器下载更新包的缓存，下次检查更新时重新下载"},
    {"apps.zsh.completion-dump", "zsh", "~/.zcompdump*", false,
     "zsh 补全系统的缓存（compinit 生成），下次打开终端时自动重建"},
    {"apps.spotify.caches", "Spotify · com.spotify.client", "~/Library/Caches/com.spotify.client/*", false,
     "Spotify 的界面与网络缓存；离线下载的歌曲在 Application Support 下，不受影响"},
    {"apps.zoom.caches", "Zoom · us.zoom.xos", "~/Library/Caches/us.zoom.xos/*", false,
     "Zoom 的网络缓存"},
};

// The second row lies inside the first. ruleCovering walks upwards from the path, so a report in
// Retired gets the second row and one directly in DiagnosticReports the first, whatever the order
// of the rows.
constexpr WrittenRule kLogRules[] = {
    {"logs.diagnostic-reports", "macOS · 诊断报告", "~/Library/Logs/DiagnosticReports/*", false,
     "应用崩溃、卡顿报告（.ips），「控制台 › 崩溃报告」里能看到；只用于排查问题，删除不影响任何应用"},
    {"logs.diagnostic-reports-retired", "macOS · 诊断报告", "~/Library/Logs/DiagnosticReports/Retired/*", false,
     "系统归档的旧诊断报告"},
    {"logs.claude", "Claude · com.anthropic.claudefordesktop", "~/Library/Logs/Claude/*", false,
     "Claude 桌面版的运行日志（含 MCP 服务日志），不含对话"},
    {"logs.zoom", "Zoom · us.zoom.xos", "~/Library/Logs/zoom.us/*", false,
     "Zoom 的运行日志"},
};

// One text for every rule from appendElectron, whichever list it uses. It therefore names folders
// that some lists leave out, such as the Service Worker caches for the editors.
constexpr const char* kElectronBasis =
    "Electron / Chromium 的标准缓存目录（HTTP 缓存、脚本编译缓存、GPU 着色器缓存、Service Worker 缓存、已上传的崩溃报告、运行日志），应用下次启动时自动重建";
constexpr const char* kChromiumBasis =
    "Chromium 的缓存目录（脚本编译缓存、GPU 着色器缓存、Service Worker 缓存、组件下载缓存、已上传的崩溃报告），浏览器下次启动时重建；只清默认资料（Default），其他资料由内置扫描下钻处理";

const std::vector<const char*> kStandardList = {
    "Cache", "Code Cache", "GPUCache", "DawnGraphiteCache", "DawnWebGPUCache",
    "Service Worker/CacheStorage", "Service Worker/ScriptCache", "Crashpad/completed", "logs"};
// Differs from kStandardList in leaving out the Service Worker folders and logs and in adding the
// two extension download caches.
const std::vector<const char*> kCodexList = {
    "Cache", "Code Cache", "GPUCache", "DawnGraphiteCache", "DawnWebGPUCache",
    "Crashpad/completed", "component_crx_cache", "extensions_crx_cache"};
// For the profile folder inside Codex's data folder, which has only the web caches of kCodexList
// and not its application-wide entries.
const std::vector<const char*> kCodexPartitionList = {
    "Cache", "Code Cache", "GPUCache", "DawnGraphiteCache", "DawnWebGPUCache"};
// Adds the editors' own caches, such as CachedData and CachedExtensionVSIXs, and has no Service
// Worker entries.
const std::vector<const char*> kEditorList = {
    "Cache", "CachedData", "CachedExtensionVSIXs", "CachedProfilesData", "Code Cache", "GPUCache",
    "DawnGraphiteCache", "DawnWebGPUCache", "Crashpad/completed", "logs"};
// Folders inside the Default profile. "Cache" is absent here; kBrowserCacheRules covers that
// folder for Chrome, Edge, Brave and Arc under ~/Library/Caches.
const std::vector<const char*> kProfileList = {
    "Code Cache", "GPUCache", "DawnGraphiteCache", "DawnWebGPUCache",
    "Service Worker/CacheStorage", "Service Worker/ScriptCache"};
// Folders that lie beside the profiles, directly in the browser's data folder, so their paths have
// no "Default" part.
const std::vector<const char*> kBrowserLevelList = {
    "GrShaderCache", "ShaderCache", "GraphiteDawnCache", "component_crx_cache", "extensions_crx_cache",
    "Crashpad/completed"};

// One application that appendElectron expands into a rule for each entry of its list.
struct ElectronApp {
    // Start of each generated id, without a final dot.
    const char* prefix;
    CleanRule::Kind kind;
    const char* app;
    // Relative to Application Support, with no slash at either end. It may be nested, as
    // "Codex/Default" is.
    const char* folder;
    // Points at one of the shared lists above, so a change to a list changes every application
    // that uses it.
    const std::vector<const char*>* list;
};

using K = CleanRule::Kind;

// The kind is given for each row because the id prefix doesn't decide it: Cursor has the prefix
// "devtools.cursor" but counts among the AI tools.
const ElectronApp kEditors[] = {
    {"devtools.vscode", K::devTools, "Visual Studio Code · com.microsoft.VSCode", "Code", &kEditorList},
    {"devtools.vscode-insiders", K::devTools, "VS Code Insiders · com.microsoft.VSCodeInsiders", "Code - Insiders", &kEditorList},
    {"devtools.vscodium", K::devTools, "VSCodium · com.vscodium", "VSCodium", &kEditorList},
    {"devtools.cursor", K::aiTools, "Cursor · com.todesktop.230313mzl4w4u92", "Cursor", &kEditorList},
    {"devtools.windsurf", K::aiTools, "Windsurf · com.exafunction.windsurf", "Windsurf", &kEditorList},
    {"devtools.trae", K::aiTools, "Trae", "Trae", &kEditorList},
    {"devtools.trae-cn", K::aiTools, "Trae CN", "Trae CN", &kEditorList},
    {"devtools.kiro", K::aiTools, "Kiro", "Kiro", &kEditorList},
    {"devtools.qoder", K::aiTools, "Qoder", "Qoder", &kEditorList},
    {"devtools.qoder-cn", K::aiTools, "Qoder CN", "QoderCN", &kEditorList},
};

const ElectronApp kTools[] = {
    {"devtools.postman", K::devTools, "Postman · com.postmanlabs.mac", "Postman", &kStandardList},
    {"devtools.unityhub", K::devTools, "Unity Hub · com.unity3d.unityhub", "UnityHub", &kStandardList},
    {"devtools.github-desktop", K::devTools, "GitHub Desktop · com.github.GitHubDesktop", "GitHub Desktop", &kStandardList},
};

// Codex appears twice, once for its data folder and once for the Default folder inside it. The
// separate prefix keeps the ids apart, as "ai.codex.gpucache" and
// "ai.codex.default-partition.gpucache".
const ElectronApp kAiApps[] = {
    {"ai.claude", K::aiTools, "Claude · com.anthropic.claudefordesktop", "Claude", &kStandardList},
    {"ai.codex", K::aiTools, "Codex · com.openai.codex", "Codex", &kCodexList},
    {"ai.codex.default-partition", K::aiTools, "Codex · com.openai.codex", "Codex/Default", &kCodexPartitionList},
    {"ai.cherry-studio", K::aiTools, "Cherry Studio · com.kangfenmao.CherryStudio", "CherryStudio", &kStandardList},
    {"ai.anythingllm", K::aiTools, "AnythingLLM", "anythingllm-desktop", &kStandardList},
    {"ai.doubao", K::aiTools, "豆包", "Doubao", &kStandardList},
    {"ai.coze", K::aiTools, "扣子 · Coze", "Coze", &kStandardList},
};

// Folder names are used letter for letter and compared with case in ruleCovering, so they must be
// spelled as on disk, like the lower-case "discord". They can't be derived from the shown name:
// "飞书 / Lark" keeps its data in "LarkShell".
const ElectronApp kElectronApps[] = {
    {"apps.slack", K::appCache, "Slack · com.tinyspeck.slackmacgap", "Slack", &kStandardList},
    {"apps.discord", K::appCache, "Discord · com.hnc.Discord", "discord", &kStandardList},
    {"apps.teams-classic", K::appCache, "Microsoft Teams（经典版） · com.microsoft.teams", "Microsoft/Teams", &kStandardList},
    {"apps.notion", K::appCache, "Notion · notion.id", "Notion", &kStandardList},
    {"apps.figma", K::appCache, "Figma · com.figma.Desktop", "Figma", &kStandardList},
    {"apps.obsidian", K::appCache, "Obsidian · md.obsidian", "obsidian", &kStandardList},
    {"apps.feishu", K::appCache, "飞书 / Lark", "LarkShell", &kStandardList},
    {"apps.whatsapp", K::appCache, "WhatsApp · net.whatsapp.WhatsApp", "WhatsApp", &kStandardList},
    {"apps.signal", K::appCache, "Signal · org.whispersystems.signal-desktop", "Signal", &kStandardList},
    {"apps.skype", K::appCache, "Skype · com.skype.skype", "Microsoft/Skype for Desktop", &kStandardList},
    {"apps.xmind", K::appCache, "Xmind", "Xmind", &kStandardList},
    {"apps.onlyoffice", K::appCache, "ONLYOFFICE · asc.onlyoffice.ONLYOFFICE", "asc.onlyoffice.ONLYOFFICE", &kStandardList},
    {"apps.tradingview", K::appCache, "TradingView", "TradingView", &kStandardList},
    {"apps.logi-options", K::appCache, "Logi Options+", "LogiOptionsPlus", &kStandardList},
};

// One Chromium-based browser, which appendChromium expands over kProfileList and
// kBrowserLevelList.
struct Browser {
    // Goes into the id unchanged, without a pass through slug(), so it has to be in lower case
    // with hyphens already.
    const char* slug;
    const char* app;
    // The folder that holds the profiles, relative to Application Support. For Arc that is one
    // level further down, in "User Data".
    const char* folder;
};

const Browser kBrowsers[] = {
    {"chrome", "Google Chrome · com.google.Chrome", "Google/Chrome"},
    {"chrome-beta", "Chrome Beta · com.google.Chrome.beta", "Google/Chrome Beta"},
    {"chrome-canary", "Chrome Canary · com.google.Chrome.canary", "Google/Chrome Canary"},
    {"chromium", "Chromium · org.chromium.Chromium", "Chromium"},
    {"edge", "Microsoft Edge · com.microsoft.edgemac", "Microsoft Edge"},
    {"brave", "Brave · com.brave.Browser", "BraveSoftware/Brave-Browser"},
    {"vivaldi", "Vivaldi · com.vivaldi.Vivaldi", "Vivaldi"},
    {"arc", "Arc · company.thebrowser.Browser", "Arc/User Data"},
};

// Ends in a slash because folder names are appended directly. Like the lists above it is filled
// during static initialisation, so all() must not be called from another file's static
// initialiser, which may run earlier.
const std::string kAppSupport = "~/Library/Application Support/";

// Lower-case, then " " -> "-", "/" -> ".", "_" -> "-".
std::string slug(std::string_view folder)
{
    // For example "Service Worker/CacheStorage" becomes "service-worker.cachestorage" and
    // "component_crx_cache" becomes "component-crx-cache". Different names can give the same
    // result, as "a b" and "a_b" do, so two such entries in one list would share an id.
    std::string out;
    out.reserve(folder.size());
    for (char c : folder) {
        // Only ASCII letters are lowered, independent of the locale; the bytes of other characters
        // pass through unchanged.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c == ' ' || c == '_')
            c = '-';
        else if (c == '/')
            c = '.';
        out += c;
    }
    return out;
}

// The table parameter is a template so that arrays of different lengths can be passed and looped
// over without a separate count.
void appendWritten(std::vector<CleanRule>& out, K kind, const auto& table)
{
    for (const WrittenRule& r : table)
        out.push_back(CleanRule{r.id, kind, r.app, r.path, r.confirm, r.basis});
}

void appendElectron(std::vector<CleanRule>& out, const auto& apps)
{
    for (const ElectronApp& a : apps)
        for (const char* sub : *a.list)
            out.push_back(CleanRule{std::string(a.prefix) + "." + slug(sub), a.kind, a.app,
                                    kAppSupport + a.folder + "/" + sub + "/*", false, kElectronBasis});
}

// Gives twelve rules per browser, six for the Default profile and six for the browser level. The
// extra "default" in the first six ids keeps them apart: "browser.chrome.default.gpucache" against
// "browser.chrome.grshadercache".
void appendChromium(std::vector<CleanRule>& out, const Browser& b)
{
    const std::string base = kAppSupport + b.folder;
    for (const char* sub : kProfileList)
        out.push_back(CleanRule{std::string("browser.") + b.slug + ".default." + slug(sub), K::browser, b.app,
                                base + "/Default/" + sub + "/*", false, kChromiumBasis});
    for (const char* sub : kBrowserLevelList)
        out.push_back(CleanRule{std::string("browser.") + b.slug + "." + slug(sub), K::browser, b.app,
                                base + "/" + sub + "/*", false, kChromiumBasis});
}

std::vector<CleanRule> buildTable()
{
    std::vector<CleanRule> all;
    // The exact number of rules the tables yield now, for example 10 editors with 10 folders for
    // 100 and 8 browsers with 12 for 96. It only saves reallocations; if rows are added the vector
    // simply grows.
    all.reserve(502);
    // Developer tools.
    appendWritten(all, K::devTools, kXcodeRules);
    appendWritten(all, K::devTools, kPackageRules);
    appendElectron(all, kEditors);
    appendWritten(all, K::devTools, kJetBrainsUnityRules);
    appendElectron(all, kTools);
    // AI tools.
    appendElectron(all, kAiApps);
    appendWritten(all, K::aiTools, kAiToolRules);
    // Browsers.
    for (const Browser& b : kBrowsers)
        appendChromium(all, b);
    // Follows the generated browser rules. Order matters to lookups only when two rules have the
    // same base folder, where the earlier one wins.
    appendWritten(all, K::browser, kBrowserCacheRules);
    // Applications.
    appendElectron(all, kElectronApps);
    appendWritten(all, K::appCache, kAppRules);
    // Logs.
    appendWritten(all, K::systemLog, kLogRules);
    return all;
}

} // namespace

std::string CleanRule::baseDirectory() const
{
    return baseDirectory(AppPaths::home());
}

std::string CleanRule::baseDirectory(std::string_view home) const
{
    std::string_view rest = path;
    // Drops the "~" and keeps the slash after it, which then joins the home to the rest. The check
    // is needed because remove_prefix on an empty view is undefined.
    if (!rest.empty())
        rest.remove_prefix(1);
    // A pattern that ends in part of a name, such as "~/.zcompdump*", keeps its star, so for that
    // rule the result is still a pattern and not a folder.
    if (rest.ends_with("/*"))
        rest.remove_suffix(2);
    std::string out(home);
    out += rest;
    return out;
}

std::string CleanRule::displayName() const
{
    // The separator is searched as a whole, spaces included, so a name is never cut inside a
    // multi-byte character. ".NET · NuGet" gives ".NET", and "npm", which has no separator, is
    // returned whole.
    const auto sep = app.find(" · ");
    return sep == std::string::npos ? app : app.substr(0, sep);
}

// These strings are read back by cleanRuleKindFromString, so changing one makes text stored in the
// old form unreadable.
std::string_view toString(CleanRule::Kind kind)
{
    switch (kind) {
    case K::appCache: return "app-cache";
    case K::devTools: return "dev-tools";
    case K::aiTools: return "ai-tools";
    case K::browser: return "browser";
    case K::systemLog: return "system-log";
    }
    // Reached only by a value outside the enumerators listed above.
    return "app-cache";
}

// cleanRuleKindFromString tries just the kinds in this list, so a new kind has to be added here as
// well as in toString to be parsed.
const std::vector<CleanRule::Kind>& allCleanRuleKinds()
{
    static const std::vector<K> kinds = {K::appCache, K::devTools, K::aiTools, K::browser, K::systemLog};
    return kinds;
}

// The inverse of toString, found by comparing against each kind's text. The match is exact:
// "browser" is found, while "Browser" or an empty text gives nullopt.
std::optional<CleanRule::Kind> cleanRuleKindFromString(std::string_view text)
{
    for (K kind : allCleanRuleKinds())
        if (toString(kind) == text)
            return kind;
    return std::nullopt;
}

namespace CleanRules {

// The vector is constant and lives until the program ends, which lets baseIndex keep pointers to
// its elements. Initialising a local static is thread-safe, so concurrent first calls build it
// once.
const std::vector<CleanRule>& all()
{
    static const std::vector<CleanRule> table = buildTable();
    return table;
}

std::optional<CleanRule> ruleCovering(std::string_view path)
{
    return ruleCovering(path, AppPaths::home());
}

namespace {

// The rules' base folders under one home, normalised, each mapped to its rule (the earlier rule
// keeps a shared base). Built once per home; the process has one home, tests a few.
using BaseIndex = std::unordered_map<std::string, const CleanRule*>;

// Returns the index for a home, building it if needed. Entries are never removed or changed after
// they are stored, so callers can read the result without the lock.
std::shared_ptr<const BaseIndex> baseIndex(std::string_view home)
{
    static std::mutex lock;
    // std::less<> lets find take the string_view directly, without making a string for each
    // lookup.
    static std::map<std::string, std::shared_ptr<const BaseIndex>, std::less<>> indexes;
    {
        std::lock_guard guard(lock);
        if (auto it = indexes.find(home); it != indexes.end())
            return it->second;
    }
    // Built outside the lock so that lookups for other homes don't wait. Two threads may then
    // build the same index at once.
    auto index = std::make_shared<BaseIndex>();
    for (const CleanRule& rule : all())
        index->try_emplace(unicode::nfc(rule.baseDirectory(home)), &rule);
    std::lock_guard guard(lock);
    // If another thread stored its index first, try_emplace keeps that one and this copy is
    // dropped, so both callers get the same index.
    return indexes.try_emplace(std::string(home), std::move(index)).first->second;
}

} // namespace

std::optional<CleanRule> ruleCovering(std::string_view path, std::string_view home)
{
    // The deepest base equal to the path or to one of its prefixes that end before a "/".
    const auto index = baseIndex(home);
    // Normalised like the index keys, so a name with a composed accent and the same name with a
    // decomposed one compare equal.
    const std::string target = unicode::nfc(path);
    // Tries the whole path, then cuts it at each slash from the right: "/h/.npm/_cacache/x/y",
    // "/h/.npm/_cacache/x", then "/h/.npm/_cacache", which is a base. Cutting at slashes keeps
    // "_cacache2" from matching "_cacache". The walk stops at the leading slash (0) or when no
    // slash is left (npos), and the test for 0 comes before end - 1 could wrap around. An empty
    // path gives no match.
    for (size_t end = target.size(); end > 0 && end != std::string::npos; end = target.rfind('/', end - 1))
        if (const auto it = index->find(target.substr(0, end)); it != index->end())
            return *it->second;
    return std::nullopt;
}

// Filled on the first call with the process's home at that moment and kept from then on, in table
// order. Unlike the index keys, these folders aren't normalised to NFC, so a caller has to allow
// for that when comparing paths.
const std::vector<std::string>& confirmBases()
{
    static const std::vector<std::string> bases = [] {
        std::vector<std::string> out;
        for (const CleanRule& rule : all())
            if (rule.confirm)
                out.push_back(rule.baseDirectory());
        return out;
    }();
    return bases;
}

} // namespace CleanRules
} // namespace zelvo
