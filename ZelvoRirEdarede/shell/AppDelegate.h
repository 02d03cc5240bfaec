#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QMenu;
class QSocketNotifier;
class QTimer;

namespace zelvo::app {

class DesktopShell;
class MainMenu;
class SingleInstance;

// The start and the end of the process: keeps the application to one running copy, brings the
// shell up in a fixed order, builds the main menu, answers a second launch's request to show the
// window, and cleans up at termination.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    static AppDelegate& shared();
    ~AppDelegate() override;

    // Before start-up: false when another copy runs (it was asked to show its window) and this one
    // must end with status 0. Capture mode runs without the guard.
    bool ensureSingleInstance();
    // What starts the self-check in capture mode, once the shell is up (the program installs it:
    // the self-check lies above the shell).
    void setSelfCheck(std::function<void()> start) { m_selfCheck = std::move(start); }
    // The start-up order, once.
    void applicationDidFinishLaunching();
    // Whether the session started this copy at login (the autostart entry's argument).
    bool launchedAsLoginItem() const;

    // Builds the main menu anew in the current language.
    void buildMainMenu();
    QMenu* mainMenu() const;

    void showAbout();
    void showSettings();
    // Lets the main window close and terminates.
    void quitApp();
    // The desktop's equivalent of clicking the Dock icon: the window on the page it last showed.
    void reopen();
    // Ends the event loop; the termination clean-up follows.
    void terminate();
    // Cancels every task, the speed test and every child process, hides the panel and removes the
    // status item. Runs once, however termination came.
    void terminateCleanup();
    // Lets the watchdog evaluate disk and thermal state now.
    void evaluateAlerts();
    // SIGTERM, SIGINT and SIGHUP end the application through the normal quit path.
    void handleTerminationSignals();

    // Lets a refreshing language switch rebuild the view-model's translated state, the main menu,
    // the window title and the status item's texts.
    void installLanguageRefresh();

private:
    AppDelegate();
    void rebuildAfterLanguageChange();
    void startDevDeepScan();

    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<MainMenu> m_menu;
    std::unique_ptr<DesktopShell> m_shell;
    std::function<void()> m_selfCheck;
    QTimer* m_watchdogTimer = nullptr;
    QSocketNotifier* m_signalNotifier = nullptr;
    bool m_launched = false;
    bool m_cleanedUp = false;
};

} // namespace zelvo::app
