#pragma once

#include "shell/TrayModel.h"

#include <QIcon>
#include <QMenu>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantMap>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QQmlComponent;
class QQmlEngine;
class QWindow;

namespace zelvo::app {

class PanelIncubator;

// The status item in the desktop's tray and its popup panel. A left click on the item opens or
// closes the panel; its menu leads into the main window and quits. The icon carries a red dot while
// the watchdog or an urgent announcement asks for attention. The panel is a frameless tool window
// built once, hidden, that exists even where no tray host runs (the self-check shows it there).
class StatusBarController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool panelVisible READ panelVisible NOTIFY panelVisibleChanged)
    Q_PROPERTY(zelvo::app::TrayModel* trayModel READ trayModel CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Hide reasons, kept in `lastHideReason` (never shown).
    static constexpr const char* hideClickedItem = "再次点击图标";
    static constexpr const char* hideOtherApplication = "点击了其他应用";
    static constexpr const char* hideOtherWindow = "点击了本应用其他窗口";
    static constexpr const char* hideEscape = "esc";
    static constexpr const char* hideApi = "api";

    static constexpr int panelWidth = 428;
    static constexpr int minPanelHeight = 430;
    static constexpr int maxPanelHeight = 820;
    static constexpr std::chrono::milliseconds reopenGuard{350};

    static StatusBarController& shared();
    StatusBarController(QQmlEngine& engine, Clock clock, TrayModel::Collector collector = {}, QObject* parent = nullptr);
    // With every service of the popup's state given (tests).
    StatusBarController(QQmlEngine& engine, Clock clock, TrayServices services, QObject* parent = nullptr);
    ~StatusBarController() override;

    // Creates the item once and builds the hidden panel, or with `deferPanel` leaves the panel to
    // buildPanel() or the first showPanel(), so it does not hold up the main window's first frame.
    void install(bool deferPanel = false);
    void buildPanel();
    // Starts building the hidden panel a little at a time between the main window's frames;
    // buildPanel() or showPanel() before it is done finishes it at once.
    void buildPanelAhead();
    // The two independent requests for the red dot.
    void setAlert(bool on);
    void setAnnouncementAlert(bool on);
    bool alertOn() const { return m_alertOn; }
    bool announcementAlertOn() const { return m_announcementAlertOn; }
    bool badgeShown() const { return m_alertOn || m_announcementAlertOn; }

    Q_INVOKABLE void showPanel();
    Q_INVOKABLE void hidePanel(const QString& reason);
    Q_INVOKABLE void togglePanel();
    // Refits the panel to its content on the next turn of the event loop.
    Q_INVOKABLE void scheduleFit();

    bool panelVisible() const;
    QQuickWindow* panel() const { return m_panel; }
    QSystemTrayIcon* statusItem() const { return m_statusItem; }
    QMenu* contextMenu() const { return m_menu.get(); }
    TrayModel* trayModel() { return &m_trayModel; }
    QString lastHideReason() const { return m_lastHideReason; }
    QString title() const;
    bool refreshRunning() const { return m_refreshTimer.isActive(); }

    // The plain or the badged icon.
    static QIcon statusIcon(bool alert);
    // Takes the item off the tray (termination).
    void removeStatusItem();
    // Rebuilds the translated tooltip, menu and panel title after a language switch.
    void retranslate();

    // Where the panel goes under an item at `anchor` inside the screen area `visible`.
    static QPoint panelOrigin(const QRect& anchor, const QRect& visible, const QSize& panel);
    // Where it goes when the item has no geometry: the corner of `visible` nearest the cursor.
    static QPoint cornerOrigin(const QPoint& cursor, const QRect& visible, const QSize& panel);
    // Where an open panel placed at `placed` goes when its size changes: it stays, moved up or left
    // only as far as keeps its far edges 8 pixels inside `visible`. The cursor is read once, when
    // the panel opens.
    static QPoint keptOrigin(const QPoint& placed, const QRect& visible, const QSize& panel);
    // The panel's window: a popup, not a window of the task list, where the platform maps one
    // without a parent (X11); elsewhere a frameless tool window.
    static Qt::WindowFlags panelFlags(const QString& platform);

signals:
    void panelVisibleChanged();
    void titleChanged();
    void refreshed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    QVariantMap panelProperties();
    void setUpPanel(QQuickWindow* panel);
    void fitPanel();
    void positionPanel();
    void installMonitors();
    void removeMonitors();
    void refreshTick();
    void updateIcon();
    void focusWindowChanged(QWindow* window);

    QQmlEngine& m_engine;
    Clock m_clock;
    QPointer<QSystemTrayIcon> m_statusItem;
    QPointer<QQuickWindow> m_panel;
    std::unique_ptr<QQmlComponent> m_panelComponent;
    std::unique_ptr<PanelIncubator> m_panelIncubator;
    std::unique_ptr<QMenu> m_menu;
    bool m_monitoring = false;
    bool m_panelActivated = false;
    QTimer m_refreshTimer;
    std::optional<std::chrono::steady_clock::time_point> m_hiddenAt;
    bool m_alertOn = false;
    TrayModel m_trayModel;
    bool m_announcementAlertOn = false;
    QString m_lastHideReason;
    bool m_fitQueued = false;
    QMetaObject::Connection m_focusConnection;
    // The screen area the open panel was placed in; empty while it is closed.
    QRect m_placedArea;
};

} // namespace zelvo::app
