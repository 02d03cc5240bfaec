#include "shell/MainMenu.h"

#include "kit/Localized.h"

#include "I18n.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>

namespace zelvo::app {

namespace {

// The edit items pass their method to whatever has the focus, as a text field's own keys would.
constexpr char responderMethod[] = "zelvoResponderMethod";

bool canPerform(QObject* target, const QByteArray& method)
{
    return target && target->metaObject()->indexOfMethod(method + "()") >= 0;
}

} // namespace

MainMenu::MainMenu(Actions actions, QObject* parent) : QObject(parent), m_actions(std::move(actions)) {}

MainMenu::~MainMenu() = default;

void MainMenu::build()
{
    auto root = std::make_unique<QMenu>();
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
            QObject* target = m_responder ? m_responder.data() : QGuiApplication::focusObject();
            if (canPerform(target, method))
                QMetaObject::invokeMethod(target, method);
        });
        action->setProperty(responderMethod, QByteArray(method));
    };

    QMenu* app = root->addMenu(localized("钧禾 Zov iz"));
    item(app, "关于钧禾 Zov iz", {}, m_actions.about);
    app->addSeparator();
    item(app, "设置…", QKeySequence(Qt::CTRL | Qt::Key_Comma), m_actions.settings);
    app->addSeparator();
    item(app, "隐藏钧禾 Zov iz", QKeySequence(Qt::CTRL | Qt::Key_H), m_actions.hide);
    item(app, "退出钧禾 Zov iz", QKeySequence(Qt::CTRL | Qt::Key_Q), m_actions.quit);

    QMenu* edit = root->addMenu(localized("编辑"));
    editItem(edit, "撤销", QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
    editItem(edit, "重做", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo");
    edit->addSeparator();
    editItem(edit, "剪切", QKeySequence(Qt::CTRL | Qt::Key_X), "cut");
    editItem(edit, "拷贝", QKeySequence(Qt::CTRL | Qt::Key_C), "copy");
    editItem(edit, "粘贴", QKeySequence(Qt::CTRL | Qt::Key_V), "paste");
    editItem(edit, "全选", QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll");

    QMenu* window = root->addMenu(localized("窗口"));
    item(window, "最小化", QKeySequence(Qt::CTRL | Qt::Key_M), m_actions.minimize);
    item(window, "关闭窗口", QKeySequence(Qt::CTRL | Qt::Key_W), m_actions.closeWindow);

    // Nothing of the previous menu is kept.
    m_root = std::move(root);
}

QAction* MainMenu::actionFor(QMenu* menu, const QKeySequence& keys)
{
    if (!menu)
        return nullptr;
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
        if (!canPerform(focus, method))
            return false;
        QMetaObject::invokeMethod(focus, method.constData());
        return true;
    }
    action->trigger();
    return true;
}

} // namespace zelvo::app
