/*
 * Keeps the names of the checks a full run is expected to print, so that a group missing from the
 * build can still be accounted for. The runner asks for a group by name after finding no step for
 * it, and each planned check is then reported as skipped with the group's reason. The texts repeat
 * those the check functions print, so a renamed, added or removed check has to be changed in both
 * places.
 */
#include "capture/CapturePlan.h"

#include "capture/CaptureRunner.h"

namespace zelvo::app {

const std::vector<const char*>& disclaimerChecks()
{
    // These are the texts CaptureRunner::run passes to its first three checks.
    static const std::vector<const char*> checks = {
        "首次启动弹出免责条款",
        "未同意免责条款时清理被拦下",
        "同意后记下条款版本",
    };
    return checks;
}

const std::vector<PlannedGroup>& plannedGroups()
{
    // The reason is printed only when no step of that name is built. "video" and "fit" plan no
    // checks, so skipping them prints nothing.
    static const std::vector<PlannedGroup> groups = {
        {"ui", "界面检查组未编入本版本",
         {"标题栏设置按钮可点击（命中测试落在界面上）", "窗口按钮在桌面布局的一侧（距边 18，标题栏内垂直居中）",
          "Dock 图标（激活策略为普通应用）", "版本号编入程序", "macOS 版本名显式登记（27 → Golden Gate）",
          "健康度：磁盘偏紧判为「需关注」并给出原因（不再说「偏高」）", "健康度：磁盘告急（< 10 GB）判为「告急」",
          "健康度：取最严重单项（CPU 高但磁盘充足 → 需关注）", "健康度：一切正常为「极佳」且没有原因",
          "健康度：内存使用率不参与，只看系统内存压力", "磁盘容量走访达口径（Important Usage）", "占用率与可用同源",
          "磁盘与内存同一单位（十进制）", "完全磁盘访问探针路径真实存在", "网络计数器可读（64 位接口计数）",
          "用户可见文案不含 Markdown 标记"}},
        {"core", "视图模型的系统清理扫描尚未接入，没有可检查的扫描结果",
         {"扫描结果一致性：分类之和 = 总计", "扫描结果无父子重叠（同一块空间不算两次）",
          "可清理分类里没有 .app 包内资源", "应用语言资源仅检测、不进可清理分类", "可清理条目全部通过预检",
          "系统关键路径被拒", "路径遍历被拒"}},
        {"clean", "清理检查组尚未接入（系统清理页与清理向导尚未完成）",
         {"清理沙盒目标全部删除", "已处理 = 成功 + 失败", "清理写入本地日志", "审计日志重定向到隔离目录",
          "未由扫描签发的路径被拒绝删除", "清理可中途停止（剩余路径不动）"}},
        {"uninstall", "卸载检查组尚未接入（应用卸载页尚未完成）",
         {"孤儿残留按签发类型分流并删除", "未签发的卸载目标被拒绝并计入失败", "不能卸载自身", "卸载结论三层判定",
          "启动项可读取", "终端启动器只开终端、不执行清理命令"}},
        {"tray", "托盘检查组尚未接入（托盘面板尚未完成）",
         {"托盘面板预热完成后再显示（显示后尺寸与位置不再变动）", "再次点击菜单栏图标关闭面板",
          "刚收起的 350ms 内不会重新弹出", "收起 350ms 之后再次点击重新弹出面板", "Esc 关闭托盘面板"}},
        {"assistant", "管家助手与更新检查组尚未接入（助手气泡与更新操作尚未完成）",
         {"启动体检给出简明报告", "磁盘严重告急时提醒", "同一问题 12 小时内不重复提醒", "情况明显恶化时再次提醒",
          "磁盘正常时保持静默", "自检模式不自动联网检查更新", "发现新版本并给出下载地址", "公告进入管家助手",
          "新版本进入管家助手", "主窗口开着时管家助手提醒一次新版本", "同一个版本不再自动提醒",
          "新版本可在应用内下载安装（带安装包直链与 SHA-256）", "公告关掉后不再出现",
          "点「稍后」只收起气泡，新版本红点保留到更新完成", "关闭自动检查更新后不再显示公告"}},
        {"files", "文件检查组尚未接入（文件清理页尚未完成）",
         {"大文件按大小排序并识别类型", "重复文件按内容分组（大小相同内容不同的不算）"}},
        {"theme", "主题检查组未编入本版本",
         {"切换到浅色主题", "浅色主题下菜单栏图标仍跟随系统菜单栏（不变黑）", "切换回深色主题", "跟随系统外观"}},
        {"lang", "语言检查组未编入本版本",
         {"多语言：简体中文 界面文案均有译文", "多语言：繁體中文 界面文案均有译文",
          "多语言：English (United States) 界面文案均有译文", "多语言：Français (France) 界面文案均有译文",
          "多语言：Deutsch (Deutschland) 界面文案均有译文", "多语言：हिन्दी (भारत) 界面文案均有译文",
          "多语言：Indonesia (Indonesia) 界面文案均有译文", "多语言：Italiano (Italia) 界面文案均有译文",
          "多语言：日本語 (日本) 界面文案均有译文", "多语言：한국어(대한민국) 界面文案均有译文",
          "多语言：Português (Brasil) 界面文案均有译文", "多语言：Español (Latinoamérica) 界面文案均有译文",
          "多语言：Español (España) 界面文案均有译文", "切换语言后已生成的体检报告随之改为新语言",
          "设置里选择语言：写入设置并立即切换", "选「跟随系统」按系统首选语言解析", "切到英文后体检报告里没有残留中文",
          "切换语言即时生效：窗口标题", "切换语言即时生效：主菜单"}},
        {"video", "演示帧序列未编入本版本", {}},
        {"fit", "文字完整可读检查组未编入本版本", {}},
    };
    return groups;
}

// Null for a name outside the plan, such as the script step "main-screens". A found pointer refers
// to the static list and stays valid.
const PlannedGroup* plannedGroup(const QString& name)
{
    for (const PlannedGroup& group : plannedGroups())
        if (name == QLatin1String(group.name))
            return &group;
    return nullptr;
}

// The 3 disclaimer checks and the groups' 16, 7, 6, 6, 5, 15, 2, 4 and 19 make 83; "video" and
// "fit" add 0.
int plannedCheckCount()
{
    int count = int(disclaimerChecks().size());
    for (const PlannedGroup& group : plannedGroups())
        count += int(group.checks.size());
    return count;
}

// An unknown name is passed over without a line. For "core" this prints 7 lines and raises the
// runner's skipped count by 7, which keeps the total unchanged.
void skipUnbuiltGroup(CaptureRunner& runner, const QString& group)
{
    const PlannedGroup* planned = plannedGroup(group);
    if (!planned)
        return;
    const QString reason = QString::fromUtf8(planned->unbuiltReason);
    for (const char* check : planned->checks)
        runner.skip(QString::fromUtf8(check), reason);
}

} // namespace zelvo::app
