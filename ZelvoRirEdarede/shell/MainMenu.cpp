/*
 * Builds the menu as a tree of actions whose shortcuts double as lookup keys. A chosen item runs
 * through its triggered signal; a key press is resolved by actionFor and run by perform. Edit
 * items also carry a method name, which both paths invoke on a focused object, so the menu needs
 * to know no text field type.
 */
#include "shell/MainMenu.h"

#include "kit/Localized.h"

#include "text/I18n.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>

namespace zelvo::app {

namespace {

// The edit items pass their method to whatever has the focus, as a text field's own keys would.
constexpr char responderMethod[] = "zelvoResponderMethod";

// Only a method without parameters counts: "copy" is looked up as "copy()", inherited ones
// included. A null target answers false.
bool canPerform(QObject* target, const QByteArray& method)
{
    return target && target->metaObject()->indexOfMethod(method + "()") >= 0;
}

} // namespace

MainMenu::MainMenu(Actions actions, QObject* parent) : QObject(parent), m_actions(std::move(actions)) {}

MainMenu::~MainMenu() = default;

void MainMenu::build()
{
    // The new tree is complete before it replaces the old one, which is then deleted with its
    // actions; pointers taken from the old menu must be fetched again.
    auto root = std::make_unique<QMenu>();
    // Recorded before the menu appears, since the open menu can take the focus itself. Opening the
    // submenu does not record again.
    connect(root.get(), &QMenu::aboutToShow, this, [this] { m_responder = QGuiApplication::focusObject(); });

    const auto item = [](QMenu* menu, std::string_view title, const QKeySequence& keys, std::function<void()> run) {
        QAction* action = menu->addAction(localized(title));
        action->setShortcut(keys);
        // Shortcuts reach the items through the main window, not through widgets.
        action->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(action, &QAction::triggered, menu, [run] {
            if (run)
                run();
        });
        return action;
    };
    const auto editItem = [this, &item](QMenu* menu, std::string_view title, const QKeySequence& keys, const char* method) {
        QAction* action = item(menu, title, keys, [this, method] {
            // The recorded object may have been destroyed since; the pointer is then null and the
            // current focus serves instead.
            QObject* target = m_responder ? m_responder.data() : QGuiApplication::focusObject();
            if (canPerform(target, method))
                QMetaObject::invokeMethod(target, method);
        });
        // Marks the item as an edit item for perform, which reads the name back.
        action->setProperty(responderMethod, QByteArray(method));
    };

    QMenu* menu = root.get();
    item(menu, "首选项", QKeySequence(Qt::CTRL | Qt::Key_Comma), m_actions.settings);
    menu->addSeparator();

    QMenu* edit = menu->addMenu(localized("编辑"));
    editItem(edit, "撤销", QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
    editItem(edit, "重做", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    edit->addSeparator();
    editItem(edit, "剪切", QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
    editItem(edit, "复制", QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
    editItem(edit, "粘贴", QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
    editItem(edit, "全选", QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");
    menu->addSeparator();

    // Minimising has no key of its own here: the window manager keeps its own for it.
    item(menu, "最小化", {}, m_actions.minimize);
    item(menu, "关闭窗口", QKeySequence(Qt::CTRL | Qt::Key_W), m_actions.closeWindow);
    menu->addSeparator();

    item(menu, "关于钧禾 Zov iz", {}, m_actions.about);
    item(menu, "退出钧禾 Zov iz", QKeySequence(Qt::CTRL | Qt::Key_Q), m_actions.quit);

    // Nothing of the previous menu is kept.
    m_root = std::move(root);
}

QAction* MainMenu::actionFor(QMenu* menu, const QKeySequence& keys)
{
    if (!menu)
        return nullptr;
    // Depth first, and the first match wins: Ctrl+Z is found inside the submenu, and Ctrl+Shift+Z
    // passes over it to reach redo. Items without a shortcut, such as minimise, are skipped.
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            if (QAction* found = actionFor(sub, keys))
                return found;
        } else if (!action->isSeparator() && !action->shortcut().isEmpty()
                   && action->shortcut().matches(keys) == QKeySequence::ExactMatch) {
            return action;
        }
    }
    return nullptr;
}

bool MainMenu::perform(QAction* action, QObject* focus)
{
    const QByteArray method = action->property(responderMethod).toByteArray();
    if (!method.isEmpty()) {
        // Goes by the caller's focus and not the recorded responder, which belongs to an opened
        // menu.
        if (!canPerform(focus, method))
            return false;
        QMetaObject::invokeMethod(focus, method.constData());
        return true;
    }
    action->trigger();
    return true;
}

} // namespace zelvo::app
