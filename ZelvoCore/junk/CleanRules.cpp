/*
 * Expands compact tables of applications and cache folders into one flat rule table, built on
 * first use and unchanged afterwards. Rule paths begin with a place such as "~" or "$CACHE", which
 * is replaced by a folder of a home layout when a path is resolved. From there the work goes two
 * ways: expand turns a rule into the paths that exist on disk, and the covering lookups turn a
 * path into the rule whose base folder lies deepest above it. The lookups use indexes cached for
 * each layout, which hold pointers into the rule table, so that table must stay fixed for the life
 * of the process.
 */
#include "junk/CleanRules.h"

#include "junk/JunkEnumerators.h"
#include "platform/HomeLayout.h"
#include "text/PathText.h"
#include "text/Unicode.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zelvo {
namespace {

// A rule written out one by one: its Linux locations follow its owner.
struct WrittenRule {
    // Copied unchanged into the finished rule, whereas the ids of the Electron and Chromium rules
    // are composed from a prefix and a folder name.
    const char* id;
    const char* app;
    // May be empty: the rule then stays in the table with its id and text, but expands to nothing
    // and covers no path.
    std::vector<const char*> paths;
    // Also decides whether the rule enters the confirm-only index and confirmBases.
    bool confirm;
    const char* basis;
};

// Only the package manager cache under $CACHE has a location here. The other entries have empty
// path lists, so they hold a place in the table without ever matching a file.
const WrittenRule kXcodeRules[] = {
    {"devtools.xcode.derived-data", "Xcode · com.apple.dt.Xcode", {}, true,
     "Xcode 的构建中间产物与索引（Xcode › 设置 › Locations 可见其位置），删除后下次构建重新生成，首次构建变慢"},
    {"devtools.xcode.ios-device-support", "Xcode · com.apple.dt.Xcode", {}, true,
     "连接 iPhone / iPad 调试时从设备复制的系统符号，每个系统版本一份，再次连接设备会重新复制（耗时数分钟）"},
    {"devtools.xcode.watchos-device-support", "Xcode · com.apple.dt.Xcode", {}, true,
     "连接 Apple Watch 调试时复制的系统符号，再次连接会重新复制"},
    {"devtools.xcode.tvos-device-support", "Xcode · com.apple.dt.Xcode", {}, true,
     "连接 Apple TV 调试时复制的系统符号，再次连接会重新复制"},
    {"devtools.xcode.visionos-device-support", "Xcode · com.apple.dt.Xcode", {}, true,
     "连接 Apple Vision Pro 调试时复制的系统符号，再次连接会重新复制"},
    {"devtools.xcode.macos-device-support", "Xcode · com.apple.dt.Xcode", {}, true,
     "调试其他 Mac 时复制的系统符号，再次连接会重新复制"},
    {"devtools.xcode.documentation-cache", "Xcode · com.apple.dt.Xcode", {}, false,
     "Xcode 文档查看器的缓存，打开文档时重新生成"},
    {"devtools.xcode.caches", "Xcode · com.apple.dt.Xcode", {}, false,
     "Xcode 自身的网络与界面缓存"},
    {"devtools.swiftpm.cache", "Swift Package Manager", {"$CACHE/org.swift.swiftpm/*"}, true,
     "Swift 包管理器下载的依赖仓库缓存，构建时重新下载"},
    {"devtools.swiftpm.home-cache", "Swift Package Manager", {}, true,
     "Swift 包管理器的依赖缓存（本机观察到的位置），构建时重新下载"},
    {"devtools.ios.software-updates", "访达 / 音乐 · 设备固件", {}, true,
     "为 iPhone 下载的系统固件（.ipsw），恢复或更新设备时可重新下载"},
    {"devtools.ipad.software-updates", "访达 / 音乐 · 设备固件", {}, true,
     "为 iPad 下载的系统固件（.ipsw），恢复或更新设备时可重新下载"},
};

const WrittenRule kPackageRules[] = {
    {"devtools.npm.cache", "npm", {"~/.npm/_cacache/*"}, true,
     "npm 的内容寻址缓存（npm cache 命令管理的目录），安装依赖时重新下载"},
    {"devtools.npm.logs", "npm", {"~/.npm/_logs/*"}, false,
     "npm 每次运行留下的调试日志"},
    {"devtools.npm.npx", "npm", {"~/.npm/_npx/*"}, true,
     "npx 临时安装的命令行工具，下次运行 npx 时重新下载"},
    {"devtools.npm.prebuilds", "npm", {"~/.npm/_prebuilds/*"}, false,
     "原生模块的预编译二进制缓存，安装时重新下载"},
    {"devtools.yarn.cache", "Yarn", {"$CACHE/yarn/*"}, true,
     "Yarn 1.x 的全局包缓存（yarn cache dir 的默认位置），安装依赖时重新下载"},
    {"devtools.yarn.berry-cache", "Yarn", {"~/.yarn/berry/cache/*"}, true,
     "Yarn 2+ 的全局包缓存，安装依赖时重新下载"},
    {"devtools.pnpm.store", "pnpm", {"$DATA/pnpm/store/*"}, true,
     "pnpm 的全局内容存储（pnpm store path 的默认位置）；已安装的 node_modules 是硬链接，不受影响，新安装时重新下载"},
    {"devtools.pnpm.cache", "pnpm", {"$CACHE/pnpm/*"}, true,
     "pnpm 的元数据缓存"},
    {"devtools.bun.cache", "Bun", {"~/.bun/install/cache/*"}, true,
     "Bun 的全局安装缓存，安装依赖时重新下载"},
    {"devtools.deno.cache", "Deno", {"$CACHE/deno/*"}, true,
     "Deno 的依赖与编译缓存（DENO_DIR 的默认位置），运行时重新下载"},
    {"devtools.node-gyp.cache", "node-gyp", {"$CACHE/node-gyp/*"}, false,
     "编译原生模块用的 Node.js 头文件，需要时重新下载"},
    {"devtools.node-gyp.xdg-cache", "node-gyp", {}, false,
     "编译原生模块用的 Node.js 头文件，需要时重新下载"},
    {"devtools.electron.cache", "Electron", {"$CACHE/electron/*"}, true,
     "Electron 运行时的下载缓存，构建 Electron 应用时重新下载"},
    {"devtools.electron-builder.cache", "electron-builder", {"$CACHE/electron-builder/*"}, true,
     "electron-builder 打包工具链的下载缓存"},
    {"devtools.cypress.cache", "Cypress", {"$CACHE/Cypress/*"}, true,
     "Cypress 测试运行器的二进制缓存，下次安装时重新下载"},
    {"devtools.playwright.browsers", "Playwright", {"$CACHE/ms-playwright/*"}, true,
     "Playwright 下载的浏览器内核（Chromium / Firefox / WebKit），执行 npx playwright install 即可重新下载；删除前统一确认（2026-09-29 用户同意从保护名单移出）"},
    {"devtools.puppeteer.cache", "Puppeteer", {"~/.cache/puppeteer/*"}, true,
     "Puppeteer 下载的浏览器内核，安装时重新下载"},
    {"devtools.typescript.cache", "TypeScript", {"$CACHE/typescript/*"}, false,
     "编辑器自动获取的类型定义缓存"},
    {"devtools.pip.cache", "pip", {"$CACHE/pip/*"}, true,
     "pip 的下载与构建缓存（pip cache dir 的默认位置），安装时重新下载"},
    {"devtools.uv.cache", "uv", {"$CACHE/uv/*"}, true,
     "uv 的包缓存（uv cache dir 的默认位置），安装时重新下载"},
    {"devtools.poetry.cache", "Poetry", {"$CACHE/pypoetry/*"}, true,
     "Poetry 的包缓存与虚拟环境缓存目录"},
    {"devtools.pipenv.cache", "Pipenv", {"$CACHE/pipenv/*"}, true,
     "Pipenv 的下载缓存"},
    {"devtools.conda.pkgs", "Conda", {"~/.conda/pkgs/*", "~/miniconda3/pkgs/*", "~/anaconda3/pkgs/*", "~/miniforge3/pkgs/*"}, true,
     "Conda 下载的包归档（conda clean 管理的目录），创建环境时重新下载"},
    {"devtools.pre-commit.cache", "pre-commit", {"$CACHE/pre-commit/*"}, true,
     "pre-commit 安装的钩子环境，下次提交时重新安装"},
    {"devtools.cargo.registry-cache", "Cargo", {"~/.cargo/registry/cache/*"}, true,
     "Cargo 下载的 crate 压缩包，构建时重新下载"},
    {"devtools.cargo.registry-src", "Cargo", {"~/.cargo/registry/src/*"}, true,
     "Cargo 解压出来的 crate 源码，构建时从压缩包重新解压或下载"},
    {"devtools.cargo.git-checkouts", "Cargo", {"~/.cargo/git/checkouts/*"}, true,
     "Cargo 的 git 依赖检出，构建时重新检出"},
    {"devtools.rustup.downloads", "rustup", {"~/.rustup/downloads/*"}, false,
     "rustup 安装工具链时的下载残留"},
    {"devtools.rustup.tmp", "rustup", {"~/.rustup/tmp/*"}, false,
     "rustup 的临时目录"},
    {"devtools.go.build-cache", "Go", {"$CACHE/go-build/*"}, true,
     "Go 的编译缓存（go env GOCACHE 在 macOS 上的默认位置），go clean -cache 清的就是它"},
    {"devtools.go.xdg-build-cache", "Go", {}, true,
     "Go 的编译缓存（设置了 XDG_CACHE_HOME 时的位置）"},
    {"devtools.gradle.caches", "Gradle", {"~/.gradle/caches/*"}, true,
     "Gradle 的依赖与构建缓存，构建时重新下载"},
    {"devtools.gradle.wrapper", "Gradle", {"~/.gradle/wrapper/dists/*"}, true,
     "Gradle Wrapper 下载的 Gradle 发行版，项目构建时按需重新下载"},
    {"devtools.maven.repository", "Maven", {"~/.m2/repository/*"}, true,
     "Maven 的本地仓库（依赖下载缓存），构建时重新下载；如果手动 install 过本地构件，删除后需要重新 install"},
    {"devtools.android.cache", "Android SDK", {"~/.android/cache/*"}, false,
     "Android SDK 工具的下载缓存"},
    {"devtools.android.build-cache", "Android Gradle 插件", {"~/.android/build-cache/*"}, true,
     "Android Gradle 插件的构建缓存"},
    {"devtools.cocoapods.cache", "CocoaPods", {}, true,
     "CocoaPods 的 Pod 下载缓存（pod cache clean 管理的目录）"},
    {"devtools.cocoapods.repos", "CocoaPods", {}, true,
     "CocoaPods 的 Spec 仓库克隆，pod install 时重新拉取（新版默认用 CDN，不再需要它）"},
    {"devtools.carthage.cache", "Carthage", {}, true,
     "Carthage 的依赖下载缓存"},
    {"devtools.pub.hosted", "Dart / Flutter", {"~/.pub-cache/hosted/*"}, true,
     "Dart 包管理器下载的依赖，pub get 时重新下载（全局激活的命令在 bin 目录，不受影响）"},
    {"devtools.nuget.packages", ".NET · NuGet", {"~/.nuget/packages/*"}, true,
     "NuGet 的全局包目录，还原时重新下载"},
    {"devtools.bundler.cache", "Bundler", {"~/.bundle/cache/*"}, true,
     "Bundler 的 gem 下载缓存"},
    {"devtools.terraform.plugin-cache", "Terraform", {"~/.terraform.d/plugin-cache/*"}, true,
     "Terraform 的 Provider 插件缓存，init 时重新下载"},
    {"devtools.homebrew.downloads", "Homebrew", {"$CACHE/Homebrew/*"}, false,
     "Homebrew 的下载缓存（brew --cache 的位置），brew cleanup 清的就是它；已安装的软件不受影响"},
    {"devtools.homebrew.logs", "Homebrew", {"$CACHE/Homebrew/Logs/*"}, false,
     "Homebrew 安装与编译日志"},
};

const WrittenRule kJetBrainsUnityRules[] = {
    {"devtools.jetbrains.caches", "JetBrains IDE", {"$CACHE/JetBrains/*"}, true,
     "JetBrains IDE 的索引与本地缓存（IDE 的「清除缓存」功能清的就是它），下次打开项目时重建索引，耗时较长"},
    {"devtools.jetbrains.logs", "JetBrains IDE", {"$CACHE/JetBrains/*/log/*"}, false,
     "JetBrains IDE 的运行日志"},
    {"devtools.unity.package-cache", "Unity", {"$CONFIG/unity3d/cache/*"}, true,
     "Unity 包管理器的全局缓存，打开项目时重新下载"},
};

const WrittenRule kAiToolRules[] = {
    {"ai.chatgpt.caches", "ChatGPT · com.openai.chat", {}, false,
     "ChatGPT 桌面版的网络缓存"},
    {"ai.codex.home-cache", "Codex CLI", {"~/.codex/cache/*"}, false,
     "Codex 命令行的缓存目录；其中的会话索引与应用目录在保护名单里，判定时会被排除"},
    {"ai.codex.packages", "Codex CLI", {"~/.codex/packages/*"}, true,
     "Codex 下载的运行时组件，需要时重新下载"},
    {"ai.codex.stale-state-tmp", "Codex CLI", {"~/.codex/..codex-global-state.json.tmp-*"}, false,
     "写入全局状态时留下的临时副本（本机观察到数十个、跨越数月未被清理），正式文件是 .codex-global-state.json，不受影响"},
    {"ai.codex.runtimes", "Codex", {"$CACHE/codex-runtimes/*"}, true,
     "Codex 下载的语言运行时，需要时重新下载"},
    {"ai.huggingface.hub", "Hugging Face", {"$CACHE/huggingface/hub/*"}, true,
     "Hugging Face 库自动下载的模型缓存（huggingface-cli delete-cache 管理的目录），再次使用时重新下载，模型可能很大"},
    {"ai.huggingface.datasets", "Hugging Face", {"$CACHE/huggingface/datasets/*"}, true,
     "Hugging Face datasets 库的数据集缓存，再次使用时重新下载"},
    {"ai.torch.hub", "PyTorch", {"$CACHE/torch/hub/*"}, true,
     "PyTorch Hub 自动下载的模型权重缓存，再次使用时重新下载"},
    {"ai.whisper.models", "OpenAI Whisper", {"$CACHE/whisper/*"}, true,
     "Whisper 自动下载的模型缓存，再次使用时重新下载"},
    {"ai.modelscope.hub", "ModelScope", {"~/.cache/modelscope/hub/*"}, true,
     "ModelScope 自动下载的模型缓存，再次使用时重新下载"},
};

// These locations lie under the cache root or a package's own cache folder. The rules made from
// kBrowsers point into the configuration root instead, so a browser can appear in both tables
// without sharing a base.
const WrittenRule kBrowserCacheRules[] = {
    {"browser.chrome.caches", "Google Chrome · com.google.Chrome", {"$CACHE/google-chrome/Default/Cache/*", "$FLATPAK/com.google.Chrome/cache/google-chrome/Default/Cache/*"}, false,
     "Chrome 的 HTTP 缓存（chrome://version 里「资料路径」对应的缓存目录）"},
    {"browser.edge.caches", "Microsoft Edge · com.microsoft.edgemac", {"$CACHE/microsoft-edge/Default/Cache/*", "$FLATPAK/com.microsoft.Edge/cache/microsoft-edge/Default/Cache/*"}, false,
     "Edge 的 HTTP 缓存"},
    {"browser.brave.caches", "Brave · com.brave.Browser", {"$CACHE/BraveSoftware/Brave-Browser/Default/Cache/*", "$FLATPAK/com.brave.Browser/cache/BraveSoftware/Brave-Browser/Default/Cache/*"}, false,
     "Brave 的 HTTP 缓存"},
    {"browser.arc.caches", "Arc · company.thebrowser.Browser", {}, false,
     "Arc 的 HTTP 缓存"},
    {"browser.firefox.caches", "Firefox · org.mozilla.firefox", {"$CACHE/mozilla/firefox/*", "$FLATPAK/org.mozilla.firefox/cache/mozilla/firefox/*", "$SNAP/firefox/common/.cache/mozilla/firefox/*"}, false,
     "Firefox 各资料的磁盘缓存（cache2 等），书签与历史在 Application Support 下，不受影响"},
    {"browser.safari.caches", "Safari · com.apple.Safari", {}, false,
     "Safari 的网页与图标缓存；书签、历史、阅读列表在 ~/Library/Safari 下，受保护"},
    {"browser.safari.container-caches", "Safari · com.apple.Safari", {}, false,
     "Safari 沙盒容器里的缓存"},
};

const WrittenRule kAppRules[] = {
    {"apps.wechat.logs", "微信 · com.tencent.xinWeChat", {}, false,
     "微信的运行日志（xlog），不含聊天记录；保护名单里经确认放行的位置"},
    {"apps.wechat.mini-program-runtime", "微信 · com.tencent.xinWeChat", {}, true,
     "微信小程序运行框架（WMPF），打开小程序时重新下载；保护名单里经确认放行的位置"},
    {"apps.steam.appcache", "Steam · com.valvesoftware.steam", {"$DATA/Steam/appcache/*", "~/.steam/debian-installation/appcache/*"}, false,
     "Steam 客户端的应用信息缓存，启动时重新获取；游戏本体在 steamapps 目录，不受影响"},
    {"apps.steam.htmlcache", "Steam · com.valvesoftware.steam", {"$DATA/Steam/config/htmlcache/*", "~/.steam/debian-installation/config/htmlcache/*"}, false,
     "Steam 内置浏览器（商店、社区页面）的缓存"},
    {"apps.steam.depotcache", "Steam · com.valvesoftware.steam", {"$DATA/Steam/depotcache/*", "~/.steam/debian-installation/depotcache/*"}, false,
     "Steam 下载游戏时的清单缓存，更新时重新下载"},
    {"apps.steam.logs", "Steam · com.valvesoftware.steam", {"$DATA/Steam/logs/*", "~/.steam/debian-installation/logs/*"}, false,
     "Steam 客户端日志"},
    {"apps.adobe.media-cache-files", "Adobe Premiere Pro / After Effects", {}, true,
     "Adobe 视频软件的媒体缓存（软件首选项「媒体缓存」里的「删除」清的就是它），打开工程时重新生成，大工程耗时较长"},
    {"apps.adobe.media-cache", "Adobe Premiere Pro / After Effects", {}, true,
     "Adobe 视频软件的媒体缓存数据库，打开工程时重建"},
    {"apps.adobe.peak-files", "Adobe Premiere Pro / Audition", {}, true,
     "音频波形缓存（.pek），打开工程时重新生成"},
    {"apps.wetype.image-cache", "微信输入法 · WeType", {}, false,
     "Kingfisher 图片缓存库的磁盘缓存（目录名即缓存库的命名规则，本机观察到的位置），用到时重新下载；词库与设置不在这里"},
    {"apps.google-updater.crx-cache", "Google 更新器 · com.google.GoogleUpdater", {}, false,
     "Google 更新器下载更新包的缓存，下次检查更新时重新下载"},
    {"apps.zsh.completion-dump", "zsh", {"~/.zcompdump*"}, false,
     "zsh 补全系统的缓存（compinit 生成），下次打开终端时自动重建"},
    {"apps.spotify.caches", "Spotify · com.spotify.client", {"$CACHE/spotify/*", "$FLATPAK/com.spotify.Client/cache/spotify/*", "$SNAP/spotify/common/.cache/spotify/*"}, false,
     "Spotify 的界面与网络缓存；离线下载的歌曲在 Application Support 下，不受影响"},
    {"apps.zoom.caches", "Zoom · us.zoom.xos", {}, false,
     "Zoom 的网络缓存"},
};

const WrittenRule kLogRules[] = {
    {"logs.diagnostic-reports", "macOS · 诊断报告", {"/var/crash/*"}, false,
     "应用崩溃、卡顿报告（.ips），「控制台 › 崩溃报告」里能看到；只用于排查问题，删除不影响任何应用"},
    {"logs.diagnostic-reports-retired", "macOS · 诊断报告", {}, false,
     "系统归档的旧诊断报告"},
    {"logs.claude", "Claude · com.anthropic.claudefordesktop", {}, false,
     "Claude 桌面版的运行日志（含 MCP 服务日志），不含对话"},
    {"logs.zoom", "Zoom · us.zoom.xos", {"~/.zoom/logs/*"}, false,
     "Zoom 的运行日志"},
};

// Developer caches only Linux names (or only its tools keep), after the shared table.
const WrittenRule kLinuxDevToolRules[] = {
    {"devtools.cargo.git-db", "Cargo", {"~/.cargo/git/db/*"}, true,
     "Cargo 的 git 依赖仓库缓存（裸仓库），构建时重新拉取"},
    {"devtools.go.module-download-cache", "Go", {"~/go/pkg/mod/cache/download/*"}, true,
     "Go 模块的下载缓存（GOMODCACHE 下的 cache/download），构建时从模块代理重新下载；解压出的模块源码是只读的，由 go clean -modcache 删除"},
};

// A location only Linux has, after the shared table.
const WrittenRule kLinuxAppRules[] = {
    {"apps.steam.shadercache", "Steam · com.valvesoftware.steam",
     {"$DATA/Steam/steamapps/shadercache/*", "~/.steam/debian-installation/steamapps/shadercache/*"}, false,
     "Steam 为每个游戏预编译的着色器缓存，游戏下次启动时重新生成（首次运行可能短暂卡顿）；游戏本体与存档不受影响"},
};

constexpr const char* kElectronBasis =
    "Electron / Chromium 的标准缓存目录（HTTP 缓存、脚本编译缓存、GPU 着色器缓存、Service Worker 缓存、已上传的崩溃报告、运行日志），应用下次启动时自动重建";
constexpr const char* kChromiumBasis =
    "Chromium 的缓存目录（脚本编译缓存、GPU 着色器缓存、Service Worker 缓存、组件下载缓存、已上传的崩溃报告），浏览器下次启动时重建；只清默认资料（Default），其他资料由内置扫描下钻处理";

// Names are relative to an application's data folder and may have more than one level. Each name
// yields one rule for each application that uses the list, so adding a name here adds a rule to
// all of them.
const std::vector<const char*> kStandardList = {
    "Cache", "Code Cache", "GPUCache", "DawnGraphiteCache", "DawnWebGPUCache",
    "Service Worker/CacheStorage", "Service Worker/ScriptCache", "Crashpad/completed", "logs"};
// Separate from kStandardList because the names differ: it has the two crx caches, and neither the
// Service Worker folders nor logs.
const std::vector<const char*> kCodexList = {
    "Cache", "Code Cache", "GPUCache", "DawnGraphiteCache", "DawnWebGPUCache",
    "Crashpad/completed", "component_crx_cache", "extensions_crx_cache"};
const std::vector<const char*> kCodexPartitionList = {
    "Cache", "Code Cache", "GPUCache", "DawnGraphiteCache", "DawnWebGPUCache"};
const std::vector<const char*> kEditorList = {
    "Cache", "CachedData", "CachedExtensionVSIXs", "CachedProfilesData", "Code Cache", "GPUCache",
    "DawnGraphiteCache", "DawnWebGPUCache", "Crashpad/completed", "logs"};
// Relative to the "Default" profile, not to the user-data folder. "Cache" is absent; the HTTP
// cache locations are written out in kBrowserCacheRules.
const std::vector<const char*> kProfileList = {
    "Code Cache", "GPUCache", "DawnGraphiteCache", "DawnWebGPUCache",
    "Service Worker/CacheStorage", "Service Worker/ScriptCache"};
// Relative to the user-data folder, beside the profile. Moving a name between this list and
// kProfileList changes both the path and the id of its rules.
const std::vector<const char*> kBrowserLevelList = {
    "GrShaderCache", "ShaderCache", "GraphiteDawnCache", "component_crx_cache", "extensions_crx_cache",
    "Crashpad/completed"};

// An Electron application and the folders its data lives in on Linux: Electron keeps it in
// ~/.config/<name>, the name the same as elsewhere; a Flatpak or Snap build keeps it in its own
// home. No folder: the application has no Linux build.
struct ElectronApp {
    // Start of the id; a dot and the slug of the sub-folder follow. It must differ between entries
    // that share a list, or their rules would get equal ids.
    const char* prefix;
    CleanRule::Kind kind;
    const char* app;
    std::vector<const char*> folders;
    // Points to one of the lists above and is dereferenced without a test, so every entry must set
    // it.
    const std::vector<const char*>* list;
};

using K = CleanRule::Kind;

// The kind is set per entry and need not agree with the id: several "devtools." prefixes carry
// K::aiTools. Take the category from the kind, never from the start of the id.
const ElectronApp kEditors[] = {
    {"devtools.vscode", K::devTools, "Visual Studio Code · com.microsoft.VSCode",
     {"$CONFIG/Code", "$FLATPAK/com.visualstudio.code/config/Code"}, &kEditorList},
    {"devtools.vscode-insiders", K::devTools, "VS Code Insiders · com.microsoft.VSCodeInsiders", {"$CONFIG/Code - Insiders"}, &kEditorList},
    {"devtools.vscodium", K::devTools, "VSCodium · com.vscodium",
     {"$CONFIG/VSCodium", "$FLATPAK/com.vscodium.codium/config/VSCodium"}, &kEditorList},
    {"devtools.cursor", K::aiTools, "Cursor · com.todesktop.230313mzl4w4u92", {"$CONFIG/Cursor"}, &kEditorList},
    {"devtools.windsurf", K::aiTools, "Windsurf · com.exafunction.windsurf", {"$CONFIG/Windsurf"}, &kEditorList},
    {"devtools.trae", K::aiTools, "Trae", {"$CONFIG/Trae"}, &kEditorList},
    {"devtools.trae-cn", K::aiTools, "Trae CN", {}, &kEditorList},
    {"devtools.kiro", K::aiTools, "Kiro", {"$CONFIG/Kiro"}, &kEditorList},
    {"devtools.qoder", K::aiTools, "Qoder", {"$CONFIG/Qoder"}, &kEditorList},
    {"devtools.qoder-cn", K::aiTools, "Qoder CN", {}, &kEditorList},
};

// The "*" after "$SNAP/postman" stands for the revision folder. Such bases go to the wildcard part
// of the index, and expand drops the matches that run through the "current" link.
const ElectronApp kTools[] = {
    {"devtools.postman", K::devTools, "Postman · com.postmanlabs.mac",
     {"$CONFIG/Postman", "$FLATPAK/com.getpostman.Postman/config/Postman", "$SNAP/postman/*/.config/Postman"}, &kStandardList},
    {"devtools.unityhub", K::devTools, "Unity Hub · com.unity3d.unityhub", {"$CONFIG/UnityHub"}, &kStandardList},
    {"devtools.github-desktop", K::devTools, "GitHub Desktop · com.github.GitHubDesktop",
     {"$CONFIG/GitHub Desktop", "$FLATPAK/io.github.shiftey.Desktop/config/GitHub Desktop"}, &kStandardList},
};

// Two entries describe the same application with different prefixes and lists, which keeps the ids
// of its partition folders apart from those of its main folder.
const ElectronApp kAiApps[] = {
    {"ai.claude", K::aiTools, "Claude · com.anthropic.claudefordesktop", {"$CONFIG/Claude"}, &kStandardList},
    {"ai.codex", K::aiTools, "Codex · com.openai.codex", {}, &kCodexList},
    {"ai.codex.default-partition", K::aiTools, "Codex · com.openai.codex", {}, &kCodexPartitionList},
    {"ai.cherry-studio", K::aiTools, "Cherry Studio · com.kangfenmao.CherryStudio", {"$CONFIG/CherryStudio"}, &kStandardList},
    {"ai.anythingllm", K::aiTools, "AnythingLLM", {"$CONFIG/anythingllm-desktop"}, &kStandardList},
    {"ai.doubao", K::aiTools, "豆包", {}, &kStandardList},
    {"ai.coze", K::aiTools, "扣子 · Coze", {}, &kStandardList},
};

// The packaged builds are listed beside the ordinary folder because they can be installed
// together; expand gathers the matches of every listed folder.
const ElectronApp kElectronApps[] = {
    {"apps.slack", K::appCache, "Slack · com.tinyspeck.slackmacgap",
     {"$CONFIG/Slack", "$FLATPAK/com.slack.Slack/config/Slack", "$SNAP/slack/*/.config/Slack"}, &kStandardList},
    {"apps.discord", K::appCache, "Discord · com.hnc.Discord",
     {"$CONFIG/discord", "$FLATPAK/com.discordapp.Discord/config/discord", "$SNAP/discord/*/.config/discord"}, &kStandardList},
    {"apps.teams-classic", K::appCache, "Microsoft Teams（经典版） · com.microsoft.teams",
     {"$CONFIG/Microsoft/Microsoft Teams"}, &kStandardList},
    {"apps.notion", K::appCache, "Notion · notion.id", {}, &kStandardList},
    {"apps.figma", K::appCache, "Figma · com.figma.Desktop", {}, &kStandardList},
    {"apps.obsidian", K::appCache, "Obsidian · md.obsidian",
     {"$CONFIG/obsidian", "$FLATPAK/md.obsidian.Obsidian/config/obsidian", "$SNAP/obsidian/*/.config/obsidian"}, &kStandardList},
    {"apps.feishu", K::appCache, "飞书 / Lark", {"$CONFIG/LarkShell"}, &kStandardList},
    {"apps.whatsapp", K::appCache, "WhatsApp · net.whatsapp.WhatsApp", {}, &kStandardList},
    {"apps.signal", K::appCache, "Signal · org.whispersystems.signal-desktop",
     {"$CONFIG/Signal", "$FLATPAK/org.signal.Signal/config/Signal", "$SNAP/signal-desktop/*/.config/Signal"}, &kStandardList},
    {"apps.skype", K::appCache, "Skype · com.skype.skype",
     {"$CONFIG/skypeforlinux", "$SNAP/skype/*/.config/skypeforlinux"}, &kStandardList},
    {"apps.xmind", K::appCache, "Xmind", {"$CONFIG/Xmind", "$FLATPAK/net.xmind.XMind/config/Xmind"}, &kStandardList},
    {"apps.onlyoffice", K::appCache, "ONLYOFFICE · asc.onlyoffice.ONLYOFFICE", {}, &kStandardList},
    {"apps.tradingview", K::appCache, "TradingView", {"$CONFIG/TradingView", "$SNAP/tradingview/*/.config/TradingView"}, &kStandardList},
    {"apps.logi-options", K::appCache, "Logi Options+", {}, &kStandardList},
};

// A Chromium browser and its user-data folders on Linux (the profile "Default" lies inside).
struct Browser {
    // Middle part of the id, used as written and not passed through slug(), so it must already be
    // lower-case with hyphens.
    const char* slug;
    const char* app;
    // User-data folders, one level above "Default". Both kinds of sub-folder are appended to the
    // same entry.
    std::vector<const char*> folders;
};

// Each entry yields 12 rules, 6 inside the default profile and 6 beside it, even when its folder
// list is empty.
const Browser kBrowsers[] = {
    {"chrome", "Google Chrome · com.google.Chrome",
     {"$CONFIG/google-chrome", "$FLATPAK/com.google.Chrome/config/google-chrome"}},
    {"chrome-beta", "Chrome Beta · com.google.Chrome.beta", {"$CONFIG/google-chrome-beta"}},
    {"chrome-canary", "Chrome Canary · com.google.Chrome.canary", {"$CONFIG/google-chrome-canary"}},
    {"chromium", "Chromium · org.chromium.Chromium",
     {"$CONFIG/chromium", "$FLATPAK/org.chromium.Chromium/config/chromium", "$SNAP/chromium/common/chromium"}},
    {"edge", "Microsoft Edge · com.microsoft.edgemac",
     {"$CONFIG/microsoft-edge", "$FLATPAK/com.microsoft.Edge/config/microsoft-edge"}},
    {"brave", "Brave · com.brave.Browser",
     {"$CONFIG/BraveSoftware/Brave-Browser", "$FLATPAK/com.brave.Browser/config/BraveSoftware/Brave-Browser",
      "$SNAP/brave/*/.config/BraveSoftware/Brave-Browser"}},
    {"vivaldi", "Vivaldi · com.vivaldi.Vivaldi", {"$CONFIG/vivaldi", "$FLATPAK/com.vivaldi.Vivaldi/config/vivaldi"}},
    {"arc", "Arc · company.thebrowser.Browser", {}},
};

// Lower-case, then " " -> "-", "/" -> ".", "_" -> "-".
std::string slug(std::string_view folder)
{
    // "Service Worker/CacheStorage" becomes "service-worker.cachestorage", and
    // "component_crx_cache" becomes "component-crx-cache". Changing the mapping changes the ids of
    // all rules built from lists.
    std::string out;
    out.reserve(folder.size());
    for (char c : folder) {
        // Handles ASCII letters by hand, so the result does not depend on the locale; bytes
        // outside A to Z pass through unless a later test replaces them.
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

std::vector<std::string> strings(const std::vector<const char*>& list)
{
    // The range constructor turns each literal into a string of its own. A null pointer in a table
    // would be undefined behaviour here.
    return {list.begin(), list.end()};
}

// Each folder joined with the rest.
std::vector<std::string> under(const std::vector<const char*>& folders, const std::string& rest)
{
    // Keeps the order of the folders. No folders give no paths, which is how an application
    // without a Linux location ends up with an empty rule.
    std::vector<std::string> out;
    for (const char* folder : folders)
        out.push_back(folder + rest);
    return out;
}

// The table is taken by reference to the array itself, so its length is known to the loop. One
// kind applies to the whole table, so rules of different kinds need separate tables.
void appendWritten(std::vector<CleanRule>& out, K kind, const auto& table)
{
    for (const WrittenRule& r : table)
        out.push_back(CleanRule{r.id, kind, r.app, strings(r.paths), r.confirm, r.basis});
}

void appendElectron(std::vector<CleanRule>& out, const auto& apps)
{
    for (const ElectronApp& a : apps)
        for (const char* sub : *a.list)
            out.push_back(CleanRule{std::string(a.prefix) + "." + slug(sub), a.kind, a.app,
                                    under(a.folders, "/" + std::string(sub) + "/*"), false, kElectronBasis});
}

void appendChromium(std::vector<CleanRule>& out, const Browser& b)
{
    for (const char* sub : kProfileList)
        out.push_back(CleanRule{std::string("browser.") + b.slug + ".default." + slug(sub), K::browser, b.app,
                                under(b.folders, "/Default/" + std::string(sub) + "/*"), false, kChromiumBasis});
    for (const char* sub : kBrowserLevelList)
        out.push_back(CleanRule{std::string("browser.") + b.slug + "." + slug(sub), K::browser, b.app,
                                under(b.folders, "/" + std::string(sub) + "/*"), false, kChromiumBasis});
}

// The order of the calls is part of the result: a rule's position is its rank when two rules have
// equally deep bases, and the earlier one wins. The tables read here are objects of this file, so
// they must be initialised before the first call.
std::vector<CleanRule> buildTable()
{
    std::vector<CleanRule> all;
    // Only avoids regrowth while the table is filled. Pointers to rules are taken after the table
    // is complete, so a wrong estimate would cost time and nothing else.
    all.reserve(CleanRules::kSharedRuleCount + std::size(kLinuxAppRules) + std::size(kLinuxDevToolRules));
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
    appendWritten(all, K::browser, kBrowserCacheRules);
    // Applications.
    appendElectron(all, kElectronApps);
    appendWritten(all, K::appCache, kAppRules);
    // Logs.
    appendWritten(all, K::systemLog, kLogRules);
    // The Linux additions go last although their kinds occur earlier, so the shared rules keep
    // their positions and win ties against them.
    appendWritten(all, K::appCache, kLinuxAppRules);
    appendWritten(all, K::devTools, kLinuxDevToolRules);
    return all;
}

// The place a rule path begins with and the rest after it ("" for a system path, whose rest keeps
// its leading "/").
struct Place {
    std::string folder;
    // A view into the rule path that was passed in; it must be used before that text goes away. It
    // is empty when the path is just the place.
    std::string_view rest;
};

// None for a path that names no place: it must never be read relative to the working folder.
std::optional<Place> placeOf(std::string_view path, const HomeLayout& layout)
{
    // The whole path is kept as the rest, leading slash included, so joining it to the system root
    // needs no separator.
    if (path.starts_with('/'))
        return Place{layout.systemRoot, path};
    const size_t slash = path.find('/');
    const std::string_view token = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
    // Tokens are compared whole, so a text such as "~name/x" is not taken for the home folder and
    // ends at the empty result below.
    if (token == "~")
        return Place{layout.home, rest};
    if (token == "$CACHE")
        return Place{layout.cacheHome, rest};
    if (token == "$CONFIG")
        return Place{layout.configHome, rest};
    if (token == "$DATA")
        return Place{layout.dataHome, rest};
    if (token == "$STATE")
        return Place{layout.stateHome, rest};
    if (token == "$FLATPAK")
        return Place{layout.flatpakAppData(), rest};
    if (token == "$SNAP")
        return Place{layout.snapUserData(), rest};
    return std::nullopt;
}

// A rule path without a trailing "/*".
std::string_view withoutEntries(std::string_view path)
{
    if (path.ends_with("/*"))
        path.remove_suffix(2);
    return path;
}

// Decides which half of the index a base goes to. A base with one of these characters can't be
// found by text comparison.
bool hasWildcard(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

// The base folders of the rules under one layout. Literal bases are looked up by text; the few
// with wildcard components are matched component by component.
struct WildBase {
    std::vector<PathText::Glob> components; // the base's components, after the root
    // Position of the rule in the full table, comparable with the order stored for literal bases.
    size_t order;
    // Points into CleanRules::all() and is not owned; it stays valid after the index is gone.
    const CleanRule* rule;
};

struct BaseIndex {
    // A single hash lookup answers for one prefix, so the cost of a search depends on the depth of
    // the path and not on the number of rules.
    std::unordered_map<std::string, std::pair<size_t, const CleanRule*>> literal; // nfc base -> (order, rule)
    std::vector<WildBase> wild;
};

std::shared_ptr<const BaseIndex> buildIndex(const HomeLayout& layout, bool confirmOnly)
{
    auto index = std::make_shared<BaseIndex>();
    const auto& rules = CleanRules::all();
    for (size_t order = 0; order < rules.size(); ++order) {
        const CleanRule& rule = rules[order];
        // Skipped rules still advance the counter, so the order means the same in both kinds of
        // index.
        if (confirmOnly && !rule.confirm)
            continue;
        for (const std::string& base : rule.baseDirectories(layout)) {
            // A rule path that names no place resolves to an empty string, which must not become a
            // base.
            if (!base.starts_with('/'))
                continue;
            // Brings composed and decomposed spellings of a name to one form. covering() does the
            // same with the path it looks up; doing it on one side alone would make accented names
            // miss.
            const std::string normal = unicode::nfc(base);
            if (!hasWildcard(normal)) {
                // Does not overwrite: if two rules share a base, the earlier one stays, in line
                // with the tie rule of covering().
                index->literal.try_emplace(normal, order, &rule);
                continue;
            }
            WildBase wild{{}, order, &rule};
            // One glob for each component, so a "*" matches within a single folder name and can't
            // reach across a slash.
            for (const std::string& component : PathText::components(normal))
                wild.components.emplace_back(component, false);
            index->wild.push_back(std::move(wild));
        }
    }
    return index;
}

// Built once per layout and kind; a process has one layout, tests a few.
std::shared_ptr<const BaseIndex> baseIndex(const HomeLayout& layout, bool confirmOnly)
{
    // Guards the map alone. The indexes are const once stored, so callers read them without the
    // lock.
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const BaseIndex>, std::less<>> indexes;
    // The suffix keeps the confirm-only index and the full index of one layout apart. Two layouts
    // with equal keys would share an index, so the key must tell their folders apart.
    const std::string key = layout.key() + (confirmOnly ? "c" : "a");
    {
        std::lock_guard guard(lock);
        if (auto it = indexes.find(key); it != indexes.end())
            return it->second;
    }
    // Built outside the lock, so a slow build does not hold up lookups for other layouts. Two
    // threads may build the same index at once.
    auto index = buildIndex(layout, confirmOnly);
    std::lock_guard guard(lock);
    // The first index stored wins; a thread that comes second drops its own and returns the stored
    // one, so all callers share it.
    return indexes.try_emplace(key, std::move(index)).first->second;
}

// The covering rule: the deepest base equal to the path or above it, the earlier rule on a tie.
const CleanRule* covering(std::string_view path, const BaseIndex& index)
{
    const std::string target = unicode::nfc(path);
    size_t bestLength = 0;
    size_t bestOrder = 0;
    const CleanRule* best = nullptr;
    // Both searches below report here. The length counts bytes of the normalised path, so literal
    // and wildcard hits can be compared directly; on equal length the smaller order wins.
    const auto consider = [&](size_t length, size_t order, const CleanRule* rule) {
        if (!best || length > bestLength || (length == bestLength && order < bestOrder)) {
            best = rule;
            bestLength = length;
            bestOrder = order;
        }
    };
    // Prefixes that end before a "/", longest first: the first literal hit is the deepest.
    for (size_t end = target.size(); end > 0 && end != std::string::npos; end = target.rfind('/', end - 1)) {
        // For "/h/.cache/pip/wheels/x" the tries are the full path, then "/h/.cache/pip/wheels",
        // then "/h/.cache/pip", which hits if that is a base. Cutting at slashes keeps
        // "/h/.cache/pip" from covering "/h/.cache/pipenv".
        if (const auto it = index.literal.find(target.substr(0, end)); it != index.literal.end()) {
            consider(end, it->second.first, it->second.second);
            // The remaining prefixes are shorter and could not win.
            break;
        }
    }
    if (!index.wild.empty() && target.starts_with('/')) {
        // Split once for all wildcard bases, and not at all when the index has none.
        const std::vector<std::string> parts = PathText::components(target);
        for (const WildBase& base : index.wild) {
            // A base with more components lies below the path and so can't cover it.
            if (base.components.size() > parts.size())
                continue;
            bool matches = true;
            std::string prefix;
            for (size_t i = 0; i < base.components.size() && matches; ++i) {
                matches = base.components[i].matches(parts[i]);
                prefix += "/" + parts[i];
            }
            // The path must begin with the matched folder as written ("//" would make it differ)
            // and go on with a "/" or end there.
            if (matches && target.starts_with(prefix) && (target.size() == prefix.size() || target[prefix.size()] == '/'))
                consider(prefix.size(), base.order, base.rule);
        }
    }
    return best;
}

} // namespace

// Returns one entry for each path, in the same order. Wildcards inside a base are kept as text,
// and a path that names no place gives an empty string, so callers must be ready for both.
std::vector<std::string> CleanRule::baseDirectories(const HomeLayout& layout) const
{
    std::vector<std::string> out;
    for (const std::string& path : paths)
        out.push_back(CleanRules::resolvePath(withoutEntries(path), layout));
    return out;
}

// Asks for the current layout at every call; code that works under another layout must pass it
// explicitly.
std::vector<std::string> CleanRule::baseDirectories() const
{
    return baseDirectories(HomeLayout::current());
}

std::string CleanRule::displayName() const
{
    // Cuts at the first separator, so "A · b.c" gives "A" and a text without a separator comes
    // back whole.
    const auto sep = app.find(" · ");
    return sep == std::string::npos ? app : app.substr(0, sep);
}

std::string_view toString(CleanRule::Kind kind)
{
    // These texts are also category ids of the clean engine, and cleanRuleKindFromString compares
    // against them, so changing one affects both. The engine's "trash" category has no rule kind.
    switch (kind) {
    case K::appCache: return "app-cache";
    case K::devTools: return "dev-tools";
    case K::aiTools: return "ai-tools";
    case K::browser: return "browser";
    case K::systemLog: return "system-log";
    }
    // Reached for a value outside the enumeration. The switch has no default label, which lets a
    // compiler warn when a new kind is not handled.
    return "app-cache";
}

const std::vector<CleanRule::Kind>& allCleanRuleKinds()
{
    // A new kind must be added here as well as in toString; otherwise cleanRuleKindFromString does
    // not recognise its text.
    static const std::vector<K> kinds = {K::appCache, K::devTools, K::aiTools, K::browser, K::systemLog};
    return kinds;
}

std::optional<CleanRule::Kind> cleanRuleKindFromString(std::string_view text)
{
    // Searches through toString, so the two directions can't drift apart. The comparison is exact,
    // including case, and unknown or empty text gives none.
    for (K kind : allCleanRuleKinds())
        if (toString(kind) == text)
            return kind;
    return std::nullopt;
}

namespace CleanRules {

const std::vector<CleanRule>& all()
{
    // Initialised once even when several threads arrive together. The indexes rely on the
    // addresses of these elements staying the same.
    static const std::vector<CleanRule> table = buildTable();
    return table;
}

std::string resolvePath(std::string_view rulePath, const HomeLayout& layout)
{
    const auto place = placeOf(rulePath, layout);
    return place ? place->folder + std::string(place->rest) : std::string();
}

std::string resolvePattern(std::string_view rulePath, const HomeLayout& layout)
{
    // The place is taken literally: glob characters in its name must not reach other folders.
    const auto place = placeOf(rulePath, layout);
    // Only the folder is escaped. The rest keeps its wildcards, since those are the rule's
    // pattern.
    return place ? JunkEnumerators::globLiteral(place->folder) + std::string(place->rest) : std::string();
}

std::vector<std::string> expand(const CleanRule& rule, const HomeLayout& layout)
{
    // The slash at the end keeps a sibling folder whose name merely begins with the same text from
    // being treated as part of it.
    const std::string snaps = layout.snapUserData() + "/";
    std::vector<std::string> out;
    for (const std::string& path : rule.paths) {
        const std::string pattern = resolvePattern(path, layout);
        // An empty pattern comes from a path without a place and must not reach the glob search.
        if (!pattern.starts_with('/'))
            continue;
        for (std::string& match : JunkEnumerators::expandGlob(pattern)) {
            // "~/snap/<name>/current" links to a revision folder the same glob also lists.
            if (match.starts_with(snaps)) {
                // Finds the slash after the package name. For "foo/current/.config/x" below the
                // snap folder, the text from that slash starts with "/current/", and the match is
                // dropped; without this, the same files would be listed, and measured, under two
                // paths.
                const size_t name = match.find('/', snaps.size());
                if (name != std::string::npos && std::string_view(match).substr(name).starts_with("/current/"))
                    continue;
            }
            // Matches are gathered over all paths of the rule without removing repeats, so paths
            // of one rule should not overlap.
            out.push_back(std::move(match));
        }
    }
    return out;
}

std::optional<CleanRule> ruleCovering(std::string_view path)
{
    // Uses the layout as it is at the moment of the call.
    return ruleCovering(path, HomeLayout::current());
}

std::optional<CleanRule> ruleCovering(std::string_view path, const HomeLayout& layout)
{
    // The index may be released right after this line, but the rule pointer leads into the static
    // table and stays valid. The caller receives a copy.
    if (const CleanRule* rule = covering(path, *baseIndex(layout, false)))
        return *rule;
    return std::nullopt;
}

bool coveredByConfirmRule(std::string_view path, const HomeLayout& layout)
{
    // Rules without confirmation are absent from this index, so they can't hide a confirm rule
    // above them. A file in "$CACHE/JetBrains/A/log" belongs to the log rule in ruleCovering, yet
    // the answer here is true, because the cache rule above it asks for confirmation.
    return covering(path, *baseIndex(layout, true)) != nullptr;
}

const std::vector<std::string>& confirmBases()
{
    // Filled once with the layout of the first call; a later change of the current layout does not
    // reach this list. Code that needs another layout should use coveredByConfirmRule.
    static const std::vector<std::string> bases = [] {
        std::vector<std::string> out;
        // Held as a local copy so that every base in the list is resolved under the same layout.
        const HomeLayout layout = HomeLayout::current();
        for (const CleanRule& rule : all())
            if (rule.confirm)
                for (std::string& base : rule.baseDirectories(layout))
                    out.push_back(std::move(base));
        return out;
    }();
    return bases;
}

} // namespace CleanRules
} // namespace zelvo
