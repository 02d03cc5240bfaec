#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace zelvo::app {

// The window's own menu, laid out as a Linux application's primary menu: preferences, the edit
// items for the focused text field, the window's minimise and close, about and quit, with the
// desktop's usual Ctrl shortcuts. Nothing in it takes the window out of the task list: closing
// follows the window's close rule and minimising leaves the window where the desktop lists it.
// Built anew in the current language by every `build()`; the title bar pops it up and the main
// window routes the shortcuts to it.
class MainMenu : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> about;
        std::function<void()> settings;
        std::function<void()> quit;
        std::function<void()> minimize;
        std::function<void()> closeWindow;
    };

    explicit MainMenu(Actions actions, QObject* parent = nullptr);
    ~MainMenu() override;

    // Replaces the whole menu with a new one in the current language.
    void build();
    // The root: the items in their sections, with the "编辑" submenu.
    QMenu* menu() const { return m_root.get(); }

    // The item of `menu` (submenus included) whose shortcut is `keys`; nullptr when none.
    static QAction* actionFor(QMenu* menu, const QKeySequence& keys);
    // Runs an item for a key press. Edit items act on `focus` (the focused text field) and do
    // nothing, answering false, when it cannot perform them; every other item runs.
    static bool perform(QAction* action, QObject* focus);

private:
    Actions m_actions;
    std::unique_ptr<QMenu> m_root;
    // What had the keyboard focus when the menu opened: the edit items act on it.
    QPointer<QObject> m_responder;
};

} // namespace zelvo::app
