#include "shell/StatusBarController.h"

#include "platform/AppIcon.h"
#include "shell/AppDelegate.h"
#include "shell/UiEngine.h"
#include "shell/WindowCoordinator.h"

#include "kit/Localized.h"
#include "model/AppModel.h"

#include "monitor/NetworkSampler.h"
#include "text/I18n.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubator>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelvo::app {

namespace {

constexpr char panelUrl[] = "qrc:/Zelvo/qml/tray/TrayPanelWindow.qml";
constexpr int refreshIntervalMs = 3000;
constexpr int firstRefreshMs = 400;
constexpr int warmUpMs = 1500;
constexpr int fadeInMs = 160;
// Where no screen can be found.
const QRect fallbackScreen(0, 0, 1440, 900);

QRect availableAt(const QPoint& point)
{
    if (QScreen* screen = QGuiApplication::screenAt(point))
        return screen->availableGeometry();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return fallbackScreen;
}

TrayServices collectingWith(TrayModel::Collector collector)
{
    TrayServices services;
    services.collect = std::move(collector);
    return services;
}

} // namespace

StatusBarController& StatusBarController::shared()
{
    static StatusBarController* instance = [] {
        auto* controller = new StatusBarController(uiEngine(), [] { return std::chrono::steady_clock::now(); });
        // The footer offers a newer version while the update check has found one.
        AppModel& model = AppModel::shared();
        const auto offer = [controller, &model] {
            const auto& update = model.updates().update();
            controller->trayModel()->setUpdateOffer(update && update->hasUpdate ? std::optional(update->latestVersion)
                                                                                : std::nullopt);
        };
        QObject::connect(&model.updates(), &UpdateModel::updateChanged, controller, offer);
        offer();
        return controller;
    }();
    return *instance;
}

StatusBarController::StatusBarController(QQmlEngine& engine, Clock clock, TrayModel::Collector collector, QObject* parent)
    : StatusBarController(engine, std::move(clock), collectingWith(std::move(collector)), parent)
{
}

StatusBarController::StatusBarController(QQmlEngine& engine, Clock clock, TrayServices services, QObject* parent)
    : QObject(parent), m_engine(engine), m_clock(std::move(clock)), m_trayModel(std::move(services))
{
    m_trayModel.setPanelHooks([this] { scheduleFit(); }, [this] { hidePanel(QString::fromUtf8(hideApi)); });
    m_refreshTimer.setInterval(refreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &StatusBarController::refreshTick);
}

StatusBarController::~StatusBarController()
{
    removeMonitors();
    removeStatusItem();
    // An unfinished build goes first, with what it made so far.
    m_panelIncubator.reset();
    delete m_panel.data();
}

void StatusBarController::install(bool deferPanel)
{
    if (m_statusItem)
        return;
    m_statusItem = new QSystemTrayIcon(statusIcon(badgeShown()), this);
    m_statusItem->setToolTip(title());
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            togglePanel();
        // A host that draws no menu of its own asks the item to show it.
        else if (reason == QSystemTrayIcon::Context && m_menu)
            m_menu->popup(QCursor::pos());
    });
    buildMenu();
    // Without a tray host the item stays hidden; the panel still exists for the self-check.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_statusItem->show();
    if (!deferPanel)
        buildPanel();
    // Warm up once the window is up: the panel then opens with the machine's figures instead of
    // placeholders and keeps its size from the first frame on.
    QTimer::singleShot(warmUpMs, this, [this] { m_trayModel.refreshIfEmpty(); });
}

QString StatusBarController::title() const
{
    return localized("钧禾 Zov iz");
}

void StatusBarController::buildMenu()
{
    auto menu = std::make_unique<QMenu>();
    // The menu opens on a right click: the panel gives way first.
    connect(menu.get(), &QMenu::aboutToShow, this, [this] { hidePanel(QString::fromUtf8(hideApi)); });
    const auto add = [&menu](std::string_view key, std::function<void()> action) {
        QObject::connect(menu->addAction(localized(key)), &QAction::triggered, menu.get(), [action] { action(); });
    };
    add("打开钧禾 Zov iz", [] { WindowCoordinator::shared().show(Route::dashboard); });
    add("系统清理", [] { WindowCoordinator::shared().show(Route::clean); });
    add("应用卸载", [] { WindowCoordinator::shared().show(Route::uninstall); });
    menu->addSeparator();
    add("设置…", [] {
        WindowCoordinator::shared().show();
        AppModel::shared().setSettingsOpen(true);
    });
    menu->addSeparator();
    add("退出钧禾 Zov iz", [] { AppDelegate::shared().quitApp(); });
    if (m_statusItem)
        m_statusItem->setContextMenu(menu.get());
    m_menu = std::move(menu);
}

void StatusBarController::retranslate()
{
    if (m_statusItem) {
        m_statusItem->setToolTip(title());
        buildMenu();
    }
    m_trayModel.retranslate();
    emit titleChanged();
}

QIcon StatusBarController::statusIcon(bool alert)
{
    const QIcon base = AppIcon::icon();
    if (!alert)
        return base;
    QIcon badged;
    for (const int size : AppIcon::sizes()) {
        QPixmap pixmap = base.pixmap(QSize(size, size));
        if (pixmap.isNull())
            continue;
        pixmap.setDevicePixelRatio(1);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The dot sits in the upper right corner, 6.5/18 of the icon wide, ringed so it reads on
        // any tray colour.
        const qreal d = size * 6.5 / 18.0;
        const QRectF dot(size - d, 0, d, d);
        painter.setPen(QPen(QColor(255, 255, 255, 230), std::max(1.0, size / 18.0)));
        painter.setBrush(QColor(0xFF, 0x3B, 0x30));
        painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.end();
        badged.addPixmap(pixmap);
    }
    return badged;
}

void StatusBarController::setAlert(bool on)
{
    if (on == m_alertOn)
        return;
    m_alertOn = on;
    updateIcon();
}

void StatusBarController::setAnnouncementAlert(bool on)
{
    if (on == m_announcementAlertOn)
        return;
    m_announcementAlertOn = on;
    updateIcon();
}

void StatusBarController::updateIcon()
{
    if (m_statusItem)
        m_statusItem->setIcon(statusIcon(badgeShown()));
}

void StatusBarController::removeStatusItem()
{
    if (!m_statusItem)
        return;
    m_statusItem->hide();
    delete m_statusItem.data();
    m_statusItem = nullptr;
}

// Builds the panel between the main window's frames and hands it over when it is complete.
class PanelIncubator : public QQmlIncubator {
public:
    explicit PanelIncubator(std::function<void(QObject*)> ready) : QQmlIncubator(Asynchronous), m_ready(std::move(ready)) {}

protected:
    void statusChanged(Status status) override
    {
        if (status == Ready)
            m_ready(object());
        for (const QQmlError& error : errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
    }

private:
    std::function<void(QObject*)> m_ready;
};

QVariantMap StatusBarController::panelProperties()
{
    return {{QStringLiteral("width"), panelWidth},
            {QStringLiteral("height"), minPanelHeight},
            {QStringLiteral("tray"), QVariant::fromValue(&m_trayModel)}};
}

void StatusBarController::buildPanelAhead()
{
    if (m_panel || m_panelIncubator)
        return;
    m_panelComponent = std::make_unique<QQmlComponent>(&m_engine, QUrl(QString::fromLatin1(panelUrl)));
    if (!m_panelComponent->isReady()) {
        buildPanel();
        return;
    }
    m_panelIncubator = std::make_unique<PanelIncubator>([this](QObject* object) {
        auto* panel = qobject_cast<QQuickWindow*>(object);
        if (!panel) {
            std::fprintf(stderr, "%s: the root object is not a window\n", panelUrl);
            delete object;
            return;
        }
        QQmlEngine::setObjectOwnership(panel, QQmlEngine::CppOwnership);
        setUpPanel(panel);
    });
    QVariantMap properties = panelProperties();
    properties.insert(QStringLiteral("visible"), false);
    m_panelIncubator->setInitialProperties(properties);
    m_panelComponent->create(*m_panelIncubator);
}

void StatusBarController::buildPanel()
{
    // One being built ahead is finished now (and set up as it completes).
    if (m_panelIncubator && m_panelIncubator->isLoading())
        m_panelIncubator->forceCompletion();
    if (m_panel)
        return;
    setUpPanel(createHiddenWindow(m_engine, QString::fromLatin1(panelUrl), panelProperties()));
}

void StatusBarController::setUpPanel(QQuickWindow* panel)
{
    m_panel = panel;
    if (!m_panel)
        return;
    m_panel->setFlags(panelFlags(QGuiApplication::platformName()));
    m_panel->setColor(Qt::transparent);
    connect(m_panel, &QWindow::visibleChanged, this, &StatusBarController::panelVisibleChanged);
    // The content's height settles when its layouts run, after the change that caused it: follow it,
    // so a card that grows (a running speed test, a hint) is never cut off.
    const QMetaObject* meta = m_panel->metaObject();
    const int notify = meta->indexOfSignal("fittingHeightChanged()");
    const int fit = metaObject()->indexOfMethod("scheduleFit()");
    if (notify >= 0 && fit >= 0)
        QObject::connect(m_panel, meta->method(notify), this, metaObject()->method(fit));
    fitPanel();
}

bool StatusBarController::panelVisible() const
{
    return m_panel && m_panel->isVisible();
}

void StatusBarController::scheduleFit()
{
    if (m_fitQueued)
        return;
    m_fitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_fitQueued = false;
            fitPanel();
        },
        Qt::QueuedConnection);
}

void StatusBarController::fitPanel()
{
    if (!m_panel)
        return;
    // The panel's content says how tall it wants to be.
    const double wanted = m_panel->property("fittingHeight").toDouble();
    const int height = std::clamp(static_cast<int>(std::ceil(wanted)), minPanelHeight, maxPanelHeight);
    if (std::abs(m_panel->height() - height) > 1 || std::abs(m_panel->width() - panelWidth) > 1)
        m_panel->resize(panelWidth, height);
    // Placed once when it opens; a refit of the open panel never follows the cursor.
    if (panelVisible() && m_placedArea.isValid())
        m_panel->setPosition(keptOrigin(m_panel->position(), m_placedArea, m_panel->size()));
    else
        positionPanel();
}

QPoint StatusBarController::keptOrigin(const QPoint& placed, const QRect& visible, const QSize& panel)
{
    // Only a panel that grew past the right or bottom edge moves, and only back inside, as the
    // first placement would have put it.
    const int right = visible.x() + visible.width() - 8 - panel.width();
    const int bottom = visible.y() + visible.height() - 8 - panel.height();
    return {std::min(placed.x(), right), std::min(placed.y(), bottom)};
}

Qt::WindowFlags StatusBarController::panelFlags(const QString& platform)
{
    const Qt::WindowFlags common = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint;
    // On X11 a popup is mapped by Qt as an unmanaged window: no taskbar button, no window-manager
    // placement. Other platforms want a parent window for a popup, which this panel has not.
    if (platform == u"xcb")
        return Qt::Popup | common;
    return Qt::Tool | common;
}

QPoint StatusBarController::panelOrigin(const QRect& anchor, const QRect& visible, const QSize& panel)
{
    const double right = visible.x() + visible.width();
    const double bottom = visible.y() + visible.height();
    double x = anchor.x() + anchor.width() / 2.0 - panel.width() / 2.0;
    x = std::max(x, visible.x() + 8.0);
    x = std::min(x, right - panel.width() - 8.0);
    // Under the item; an item at the bottom of the screen (whose tray the visible area leaves out)
    // pushes the panel up until its bottom stays 8 pixels inside.
    double y = anchor.y() + anchor.height() + 2.0;
    y = std::min(y, bottom - 8.0 - panel.height());
    return {static_cast<int>(std::round(x)), static_cast<int>(std::round(y))};
}

QPoint StatusBarController::cornerOrigin(const QPoint& cursor, const QRect& visible, const QSize& panel)
{
    const double right = visible.x() + visible.width();
    const double bottom = visible.y() + visible.height();
    const bool rightHalf = cursor.x() >= visible.x() + visible.width() / 2.0;
    const bool lowerHalf = cursor.y() >= visible.y() + visible.height() / 2.0;
    const double x = rightHalf ? right - 8.0 - panel.width() : visible.x() + 8.0;
    const double y = lowerHalf ? bottom - 8.0 - panel.height() : visible.y() + 8.0;
    return {static_cast<int>(std::round(x)), static_cast<int>(std::round(y))};
}

void StatusBarController::positionPanel()
{
    if (!m_panel)
        return;
    const QSize size = m_panel->size();
    const QRect anchor = m_statusItem ? m_statusItem->geometry() : QRect();
    // Many tray hosts report no geometry for their items; then the cursor shows where the tray is.
    if (anchor.isValid() && !anchor.isEmpty()) {
        m_placedArea = availableAt(anchor.center());
        m_panel->setPosition(panelOrigin(anchor, m_placedArea, size));
    } else {
        const QPoint cursor = QCursor::pos();
        m_placedArea = availableAt(cursor);
        m_panel->setPosition(cornerOrigin(cursor, m_placedArea, size));
    }
}

void StatusBarController::showPanel()
{
    buildPanel();
    if (!m_panel)
        return;
    NetworkSampler::shared().prime();
    m_trayModel.refreshIfEmpty([this] { scheduleFit(); });
    fitPanel();

    m_panelActivated = false;
    m_panel->setOpacity(0);
    m_panel->show();
    bringToFront(m_panel);
    auto* fade = new QPropertyAnimation(m_panel, "opacity", m_panel);
    fade->setDuration(fadeInMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);

    installMonitors();
    m_refreshTimer.start();
    // A first fresh sample soon after opening; it runs even when the panel closes meanwhile.
    QTimer::singleShot(firstRefreshMs, this, &StatusBarController::refreshTick);
}

void StatusBarController::refreshTick()
{
    m_trayModel.collect([this] {
        scheduleFit();
        emit refreshed();
    });
}

void StatusBarController::hidePanel(const QString& reason)
{
    if (!panelVisible())
        return;
    m_lastHideReason = reason;
    m_panel->hide();
    m_placedArea = QRect();
    m_hiddenAt = m_clock();
    m_refreshTimer.stop();
    removeMonitors();
}

void StatusBarController::togglePanel()
{
    if (panelVisible()) {
        hidePanel(QString::fromUtf8(hideClickedItem));
        return;
    }
    // The click that just closed the panel through a monitor must not reopen it.
    if (m_hiddenAt && m_clock() - *m_hiddenAt < reopenGuard)
        return;
    showPanel();
}

void StatusBarController::installMonitors()
{
    removeMonitors();
    qApp->installEventFilter(this);
    m_focusConnection = connect(qApp, &QGuiApplication::focusWindowChanged, this, &StatusBarController::focusWindowChanged);
    m_monitoring = true;
}

void StatusBarController::removeMonitors()
{
    if (!m_monitoring)
        return;
    qApp->removeEventFilter(this);
    disconnect(m_focusConnection);
    m_monitoring = false;
}

void StatusBarController::focusWindowChanged(QWindow* window)
{
    if (!panelVisible())
        return;
    if (window == m_panel) {
        m_panelActivated = true;
        return;
    }
    // Only a panel that had the focus can lose it: a desktop that refuses to focus a new window
    // must not close it at once.
    if (!m_panelActivated)
        return;
    hidePanel(QString::fromUtf8(window ? hideOtherWindow : hideOtherApplication));
}

bool StatusBarController::eventFilter(QObject* watched, QEvent* event)
{
    if (!panelVisible() || !watched->isWindowType())
        return QObject::eventFilter(watched, event);
    auto* window = static_cast<QWindow*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (window == m_panel && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            hidePanel(QString::fromUtf8(hideEscape));
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
        // A press in another of our windows closes the panel and still does its work there.
        if (window != m_panel)
            hidePanel(QString::fromUtf8(hideOtherWindow));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zelvo::app
