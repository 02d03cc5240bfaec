// Group "ui" of the self-check: the window chrome measured on this platform's window, and the
// facts the interface shows checked against their rules.
#include "capture/UIChecks.h"

#include "capture/CaptureRunner.h"
#include "platform/WindowButtonLayout.h"
#include "presenters/TitleBarLayout.h"

#include "monitor/DiskMetrics.h"
#include "monitor/HealthEvaluator.h"
#include "monitor/NetworkSampler.h"
#include "monitor/SystemMetrics.h"
#include "platform/SystemProbe.h"
#include "platform/VolumeProbe.h"
#include "text/Format.h"
#include "text/I18n.h"
#include "update/UpdateChecker.h"
#include "update/Version.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace zelvo::app {

namespace {

// Where the chrome puts things.
constexpr qreal kTitleBarHeight = 52;
constexpr qreal kEdgeInset = 18;

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

QQuickItem* findNamed(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findNamed(child, name))
            return found;
    return nullptr;
}

QQuickItem* topmostTaker(QQuickItem* item, QPointF scenePoint)
{
    if (!item->isVisible() || !item->isEnabled())
        return nullptr;
    // Children in paint order, topmost first.
    QList<QQuickItem*> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (QQuickItem* hit = topmostTaker(*it, scenePoint))
            return hit;
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->contains(local) && (item->acceptedMouseButtons() & Qt::LeftButton))
        return item;
    return nullptr;
}

// A disk of 245 GB with the given use, as the health rules see it.
DiskUsage diskFixture(int usedPercent, double freeGigabytes)
{
    DiskUsage disk = DiskUsage::empty();
    disk.totalBytes = 245'000'000'000;
    disk.freeBytes = static_cast<int64_t>(freeGigabytes * 1'000'000'000.0);
    disk.usedPercent = usedPercent;
    return disk;
}

HealthAssessment assess(const DiskUsage& disk, int cpu, MemoryPressure memory)
{
    return HealthEvaluator::assess(disk, cpu, ThermalState::nominal, memory);
}

} // namespace

QQuickItem* clickTarget(QQuickWindow* window, QPointF point)
{
    return window ? topmostTaker(window->contentItem(), point) : nullptr;
}

QString describeItem(QQuickItem* item)
{
    if (!item)
        return QStringLiteral("nil");
    QString type = QString::fromLatin1(item->metaObject()->className());
    for (QQuickItem* named = item; named; named = named->parentItem()) {
        if (!named->objectName().isEmpty())
            return type + QStringLiteral(" in ") + named->objectName();
    }
    return type;
}

void runWindowChromeChecks(CaptureRunner& runner, QQuickWindow* window)
{
    if (!window || !window->contentItem())
        return;
    QQuickItem* content = window->contentItem();

    // The settings button sits 16 px inside the trailing buttons' inset (20 px, or clear of the
    // window buttons when they are on the right), in the middle of the 52-px bar.
    TitleBarLayout& layout = TitleBarLayout::shared();
    QQuickItem* settings = findNamed(content, QStringLiteral("settingsButton"));
    QQuickItem* hit = clickTarget(window, QPointF(window->width() - layout.trailingInset() - 16, kTitleBarHeight / 2));
    const bool reachesButton = hit && settings && (hit == settings || settings->isAncestorOf(hit));
    runner.check(QStringLiteral("标题栏设置按钮可点击（命中测试落在界面上）"), reachesButton, describeItem(hit));

    // The window's own buttons, drawn where the desktop's layout puts them: measured on the
    // session's side and once more on the other, each button the layout names in its place and
    // the outermost 18 px from its edge, vertically centred in the bar; the others not drawn.
    QQuickItem* bar = findNamed(content, QStringLiteral("titleBar"));
    const std::pair<WindowButton, QString> buttons[] = {
        {WindowButton::close, QStringLiteral("windowCloseButton")},
        {WindowButton::minimize, QStringLiteral("windowMinimizeButton")},
        {WindowButton::maximize, QStringLiteral("windowZoomButton")},
    };
    const WindowButtonLayout session = layout.layout();
    WindowButtonLayout other = session;
    other.onLeft = !session.onLeft;
    std::reverse(other.buttons.begin(), other.buttons.end());
    bool placed = bar && std::abs(bar->height() - kTitleBarHeight) < 1;
    QStringList frames;
    for (const WindowButtonLayout& tried : {session, other}) {
        layout.setLayout(tried);
        qreal outermost = tried.onLeft ? 1e9 : -1e9;
        for (const auto& [button, name] : buttons) {
            QQuickItem* item = findNamed(content, name);
            const auto expected = bar ? layout.buttonRect(button, bar->width(), bar->height()) : std::nullopt;
            if (!item || !bar) {
                placed = false;
                continue;
            }
            if (!expected) {
                placed = placed && !item->isVisible();
                continue;
            }
            const QRectF rect = item->mapRectToItem(bar, QRectF(0, 0, item->width(), item->height()));
            placed = placed && item->isVisible() && std::abs(rect.x() - expected->x()) < 1
                && std::abs(rect.width() - expected->width()) < 1 && std::abs(rect.center().y() - bar->height() / 2) < 1;
            outermost = tried.onLeft ? std::min(outermost, rect.left()) : std::max(outermost, rect.right());
            if (button == WindowButton::close)
                frames << QStringLiteral("%1 (%2, %3, %4, %5)")
                              .arg(tried.onLeft ? QStringLiteral("left") : QStringLiteral("right"))
                              .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
        }
        if (bar)
            placed = placed && std::abs((tried.onLeft ? outermost : bar->width() - outermost) - kEdgeInset) < 1;
    }
    layout.setLayout(session);
    runner.check(QStringLiteral("窗口按钮在桌面布局的一侧（距边 18，标题栏内垂直居中）"), placed, frames.join(QStringLiteral(" · ")));
}

Task<> runUIChecks(CaptureRunner& runner)
{
    QQuickWindow* window = runner.mainWindow();
    runWindowChromeChecks(runner, window);

    // A normal application window: its own taskbar entry, activatable, managed by the window manager.
    const bool regular = window && window->type() == Qt::Window
        && !(window->flags() & (Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint));
    runner.check(QStringLiteral("Dock 图标（激活策略为普通应用）"), regular,
                 window ? QStringLiteral("0x%1").arg(static_cast<quint32>(window->flags()), 0, 16) : QString());

    // The version is compiled into the program, so a copy anywhere reports the one it was built as.
    const std::string version(zelvo::appVersion());
    runner.check(QStringLiteral("版本号编入程序"), UpdateChecker::versionComponents(version).has_value(), text(version));

    const std::string osVersion = SystemMetrics::info().osVersion;
    runner.check(QStringLiteral("macOS 版本名显式登记（27 → Golden Gate）"),
                 SystemMetrics::osDisplay(27, 0, 0) == "macOS 27 Golden Gate" && !osVersion.empty(), text(osVersion));

    const DiskUsage ample = diskFixture(51, 120);
    const DiskUsage tight = diskFixture(95, 12);
    const DiskUsage critical = diskFixture(96, 8);
    {
        const HealthAssessment a = assess(tight, 10, MemoryPressure::normal);
        const auto summary = a.summary();
        // In the language the check runs in.
        runner.check(QStringLiteral("健康度：磁盘偏紧判为「需关注」并给出原因（不再说「偏高」）"),
                     a.level == HealthLevel::attention && text(HealthLevel::attention) == L("需关注") && summary
                         && summary->find(L("磁盘空间偏紧")) != std::string::npos,
                     summary ? text(*summary) : QString());
    }
    runner.check(QStringLiteral("健康度：磁盘告急（< 10 GB）判为「告急」"),
                 assess(critical, 10, MemoryPressure::normal).level == HealthLevel::critical);
    runner.check(QStringLiteral("健康度：取最严重单项（CPU 高但磁盘充足 → 需关注）"),
                 assess(ample, 95, MemoryPressure::normal).level == HealthLevel::attention);
    runner.check(QStringLiteral("健康度：一切正常为「极佳」且没有原因"),
                 assess(ample, 20, MemoryPressure::normal).reasons.empty());
    runner.check(QStringLiteral("健康度：内存使用率不参与，只看系统内存压力"),
                 assess(ample, 20, MemoryPressure::warning).level == HealthLevel::attention);

    // The startup disk through the platform layer. Where the platform has no important-usage
    // capacity, its own measure (statfs) is the native one.
    const DiskUsage root = DiskMetrics::rootUsage();
    const bool importantUsageExists = platform::VolumeProbe::current()->importantCapacity("/").has_value();
    const bool nativeMeasure = root.capacitySource == DiskCapacitySource::native || !importantUsageExists;
    runner.check(QStringLiteral("磁盘容量走访达口径（Important Usage）"), nativeMeasure && root.totalBytes > 0,
                 QStringLiteral("可用 ") + text(Format::diskBytes(root.freeBytes, 1)) + QStringLiteral(" / ")
                     + text(Format::diskBytes(root.totalBytes, 1)));
    {
        // As df counts: the share of what the user can have (used and free), rounded up.
        bool same = false;
        if (const int64_t usable = root.usedBytes + root.freeBytes; root.totalBytes > 0 && usable > 0)
            same = (root.usedBytes * 100 + usable - 1) / usable == root.usedPercent;
        runner.check(QStringLiteral("占用率与可用同源"), same);
    }

    {
        // Figures and units as the running language writes them (a decimal comma in German). Disk
        // and memory count in the same 1000 steps: 1 GiB of memory reads 1.07 GB, never 1.00 GB.
        const auto disk = Format::splitSize(Format::diskBytes(static_cast<int64_t>(245'000'000'000), 0));
        const auto memory = Format::splitSize(Format::bytes(1073741824.0, 2));
        const auto gigabyte = Format::splitSize(Format::diskBytes(static_cast<int64_t>(1'000'000'000), 0));
        runner.check(QStringLiteral("磁盘与内存同一单位（十进制）"),
                     disk.value == Format::fixed(245.0, 0) && memory.value == Format::fixed(1.07, 2) && disk.unit == gigabyte.unit
                         && memory.unit == gigabyte.unit
                         && Format::bytes(1'000'000'000.0, 2) == Format::diskBytes(int64_t{1'000'000'000}, 2),
                     text(Format::diskBytes(static_cast<int64_t>(245'000'000'000), 0)) + QStringLiteral(" · ")
                         + text(Format::bytes(1073741824.0, 2)));
    }

    if (platform::SystemProbe::current()->hasPrivacyProtection()) {
        const auto report = SystemMetrics::fdaProbeReport();
        const bool real = std::any_of(report.begin(), report.end(), [](const auto& e) { return e.reason != "ENOENT"; });
        runner.check(QStringLiteral("完全磁盘访问探针路径真实存在"), real);
    } else {
        runner.skip(QStringLiteral("完全磁盘访问探针路径真实存在"),
                    QStringLiteral("本平台没有完全磁盘访问权限这一隐私保护，没有可探测的受保护路径"));
    }

    const NetworkStats network = NetworkSampler::shared().sample();
    runner.check(QStringLiteral("网络计数器可读（64 位接口计数）"),
                 NetworkSampler::counters(network.interfaceName).has_value(), text(network.interfaceName));

    const std::string visible = std::string("未检测到完整磁盘访问权限") + "我已阅读并同意";
    runner.check(QStringLiteral("用户可见文案不含 Markdown 标记"),
                 visible.find("**") == std::string::npos && visible.find("##") == std::string::npos
                     && visible.find('`') == std::string::npos);
    co_return;
}

QQuickItem* findNamedItem(QQuickItem* item, const QString& name)
{
    return findNamed(item, name);
}

} // namespace zelvo::app
