#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace zelvo::app {

// The application's main menu: the application, "编辑" and "窗口" submenus with every item, action
// and Ctrl shortcut. Built anew in the current language by every `build()`; the title bar pops it
// up and the main window routes the shortcuts to it.
class MainMenu : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> about;
        std::function<void()> settings;
        std::function<void()> hide;
        std::function<void()> quit;
        std::function<void()> minimize;
        std::function<void()> closeWindow;
    };

    explicit MainMenu(Actions actions, QObject* parent = nullptr);
    ~MainMenu() override;

    // Replaces the whole menu with a new one in the current language.
    void build();
    // The root: one item per submenu.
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
