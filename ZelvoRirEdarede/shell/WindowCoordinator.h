#pragma once

#include "model/ModelValues.h"

#include <QMenu>
#include <QObject>
#include <QQuickWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QKeyEvent;
class QQmlEngine;

namespace zelvo::app {

class AppModel;
class UserDefaults;

// Owns the main window (qml/Main.qml): created hidden on first showing and never destroyed. Shows
// it on a page, keeps its frame across launches, decides what a close request means, and carries
// the window commands of the title bar (minimise, zoom, the main menu) and the menu's shortcuts.
class WindowCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool allowClose READ allowClose WRITE setAllowClose NOTIFY allowCloseChanged)
    Q_PROPERTY(bool mainWindowVisible READ mainWindowVisible NOTIFY mainWindowVisibleChanged)

public:
    static constexpr int initialWidth = 1220;
    static constexpr int initialHeight = 840;
    static constexpr int minimumWidth = 1020;
    static constexpr int minimumHeight = 700;
    static constexpr int updateReminderDelayMs = 1200;
    // The user-defaults key of the saved frame.
    static constexpr const char* frameKey = "ZelvoMainWindow";

    static WindowCoordinator& shared();
    // `defaults`: where the frame is kept; null means the user's own defaults.
    WindowCoordinator(AppModel& model, QQmlEngine& engine, UserDefaults* defaults = nullptr, QObject* parent = nullptr);
    ~WindowCoordinator() override;

    // Brings the main window forward, creating it when needed, and switches to `route` when given.
    void show(std::optional<Route> route = std::nullopt);
    Q_INVOKABLE void showWindow() { show(); }
    Q_INVOKABLE void showPage(zelvo::app::Ui::Route route) { show(route); }
    QQuickWindow* ensureMainWindow();
    QQuickWindow* mainWindow() const { return m_window; }
    bool mainWindowVisible() const;

    bool allowClose() const { return m_allowClose; }
    void setAllowClose(bool allow);
    // What a close request does: let through on the way to termination; with the tray keep-alive
    // setting on, hide the window to the tray, or, where no tray shows the status item to bring it
    // back, minimise it so the task list still has it; otherwise terminate.
    enum class CloseOutcome { close, hideToTray, minimize, terminate };
    static CloseOutcome closeOutcome(bool allowClose, bool keepAlive, bool trayShown);
    // The close rule: true lets the close through; otherwise as closeOutcome() says.
    bool shouldClose();
    // A close request from the window's own close button or Ctrl+W, under the same rule.
    Q_INVOKABLE void requestClose();
    Q_INVOKABLE void minimize();
    // Toggles between the maximised and the normal size.
    Q_INVOKABLE void zoom();
    // Pops up the main menu at (x, y) in the main window's coordinates.
    Q_INVOKABLE void popupMainMenu(qreal x, qreal y);

    // The menu the title bar pops up and whose shortcuts work everywhere in the window.
    void setMainMenu(QMenu* menu);
    // What "terminate the application" does (tests record it).
    void setTerminate(std::function<void()> terminate);
    // Whether the status item is on screen, able to bring a hidden window back (none: it is not).
    void setTrayShown(std::function<bool()> trayShown);
    // Sets the window title in the current language.
    void retitle();
    // Writes a pending frame change now.
    void flushFrame();

    // The saved-frame text: window x y w h, then the screen's x y w h.
    static QString frameText(const QRect& frame, const QRect& screen);
    static std::optional<QRect> frameFromText(const QString& text);
    // A saved frame as restored on the screen area `area`: no larger than it (nor smaller than
    // `minimum`) and moved inside it.
    static QRect fittedFrame(const QRect& saved, const QRect& area, const QSize& minimum);

signals:
    void allowCloseChanged();
    void mainWindowVisibleChanged();
    // The main window's first frame is on screen (once).
    void firstFrameShown();
    // Every showing, also of a window already visible.
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restoreFrame();
    void saveFrame();
    bool handleShortcut(QKeyEvent* event);

    AppModel& m_model;
    QQmlEngine& m_engine;
    UserDefaults& defaults() const;

    UserDefaults* m_defaults;
    QPointer<QQuickWindow> m_window;
    QPointer<QMenu> m_menu;
    bool m_allowClose = false;
    std::function<void()> m_terminate;
    std::function<bool()> m_trayShown;
    QTimer m_frameTimer;
    // From a show request until the window is on screen.
    bool m_restoring = false;
    bool m_drawnBeforeShowing = false;
};

} // namespace zelvo::app
