// Group "tray" of the self-check: the popup panel's opening and closing rules on the live status
// item, timed against the controller's reopen guard.
#include "capture/TrayChecks.h"

#include "capture/CaptureRunner.h"
#include "shell/StatusBarController.h"
#include "shell/TrayModel.h"

#include "monitor/HardwareMonitor.h"

#include <QQuickWindow>

#include <chrono>
#include <optional>

namespace zelvo::app {

namespace {

bool closed(StatusBarController& controller)
{
    return !controller.panel() || !controller.panel()->isVisible();
}

QRect frameOf(StatusBarController& controller)
{
    return controller.panel() ? controller.panel()->geometry() : QRect();
}

// What decides the panel's frame, for a failure to explain itself.
QString panelState(StatusBarController& controller)
{
    TrayModel& tray = *controller.trayModel();
    const QQuickWindow* panel = controller.panel();
    return rectText(frameOf(controller)) + QStringLiteral(" 内容高度 ")
           + (panel ? QString::number(panel->property("fittingHeight").toDouble()) : QStringLiteral("-"))
           + QStringLiteral(" 有数据 ") + QString::number(tray.hasStatus()) + QStringLiteral(" 采集中 ")
           + QString::number(tray.collecting()) + QStringLiteral(" 摘要「") + tray.summary() + QStringLiteral("」 设备 ")
           + QString::number(tray.deviceRows().count()) + QStringLiteral(" 提示「") + tray.hint() + QStringLiteral("」");
}

} // namespace

QString rectText(const QRect& rect)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

Task<> runTrayChecks(CaptureRunner& runner)
{
    StatusBarController& controller = StatusBarController::shared();
    TrayModel& tray = *controller.trayModel();

    // The check is about the panel, not the machine: a fresh sample whose figures differ (a
    // processor past a health threshold adds a finding line, a volume a row) rightly refits the
    // open panel. So the warm-up's snapshot is awaited and then held for the refresh that follows
    // the opening; only the panel's own fitting and placing may then move it, and must not.
    while (!tray.hasStatus() || tray.collecting())
        co_await pauseOnMain(0.1);
    std::optional<HardwareMonitor::ScopedFixedStatus> held;
    held.emplace(*tray.status());

    controller.showPanel();
    co_await pauseOnMain(0.3);
    const QRect first = frameOf(controller);
    const QString before = panelState(controller);
    co_await pauseOnMain(0.4);

    if (closed(controller) && controller.lastHideReason() == QString::fromUtf8(StatusBarController::hideOtherApplication)) {
        runner.skip(QStringLiteral("托盘面板预热完成后再显示"), QStringLiteral("测试期间检测到外部鼠标点击，面板按设计收起"));
        controller.showPanel();
        co_await pauseOnMain(0.3);
    } else {
        const QString reason = controller.lastHideReason();
        runner.check(QStringLiteral("托盘面板预热完成后再显示（显示后尺寸与位置不再变动）"),
                     !closed(controller) && frameOf(controller) == first,
                     QStringLiteral("0.3 s：") + before + QStringLiteral(" · 0.7 s：") + panelState(controller)
                         + QStringLiteral(" · 收起原因：") + (reason.isEmpty() ? QStringLiteral("无") : reason));
    }
    // Wait for the held refresh to land before the machine is live again.
    while (tray.collecting())
        co_await pauseOnMain(0.1);
    held.reset();

    using Clock = std::chrono::steady_clock;
    controller.togglePanel();
    Clock::time_point closedAt = Clock::now();
    co_await pauseOnMain(0.2);
    runner.check(QStringLiteral("再次点击菜单栏图标关闭面板"), closed(controller));

    // 0.2 s after the close: inside the reopen guard. A loaded machine may come back here only when
    // the guard has passed, which says nothing about it: the click then follows a fresh close at once.
    constexpr auto margin = std::chrono::milliseconds(50);
    if (closed(controller) && Clock::now() - closedAt >= StatusBarController::reopenGuard - margin) {
        co_await pauseOnMain(0.4);
        controller.togglePanel();
        controller.togglePanel();
        closedAt = Clock::now();
    }
    const auto sinceClose = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closedAt);
    controller.togglePanel();
    runner.check(QStringLiteral("刚收起的 350ms 内不会重新弹出"), closed(controller),
                 QStringLiteral("收起后 %1 ms 点击").arg(sinceClose.count()));
    co_await pauseOnMain(0.4);

    // 0.6 s after the close: it opens again.
    controller.togglePanel();
    co_await pauseOnMain(0.3);
    runner.check(QStringLiteral("收起 350ms 之后再次点击重新弹出面板"), !closed(controller));
    if (controller.panel())
        controller.hidePanel(QString::fromUtf8(StatusBarController::hideApi));
    co_await pauseOnMain(0.2);
    runner.check(QStringLiteral("Esc 关闭托盘面板"), closed(controller));
}

} // namespace zelvo::app
