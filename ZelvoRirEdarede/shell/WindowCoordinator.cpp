#include "shell/WindowCoordinator.h"

#include "shell/AppDelegate.h"
#include "shell/MainMenu.h"
#include "shell/Trace.h"
#include "shell/UiEngine.h"
#include "platform/UserDefaults.h"

#include "model/AppModel.h"
#include "presenters/UIState.h"

#include "text/I18n.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>


namespace zelvo::app {

namespace {

constexpr char mainUrl[] = "qrc:/Zelvo/qml/Main.qml";
constexpr int frameSaveDelayMs = 400;

QRect screenAreaFor(const QRect& frame)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(frame))
            return screen->availableGeometry();
    return {};
}

} // namespace

WindowCoordinator& WindowCoordinator::shared()
{
    static WindowCoordinator* instance = new WindowCoordinator(AppModel::shared(), uiEngine());
    return *instance;
}

WindowCoordinator::WindowCoordinator(AppModel& model, QQmlEngine& engine, UserDefaults* defaults, QObject* parent)
    : QObject(parent), m_model(model), m_engine(engine), m_defaults(defaults),
      m_terminate([] { AppDelegate::shared().terminate(); })
{
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(frameSaveDelayMs);
    connect(&m_frameTimer, &QTimer::timeout, this, &WindowCoordinator::saveFrame);
}

UserDefaults& WindowCoordinator::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

WindowCoordinator::~WindowCoordinator()
{
    delete m_window.data();
}

QQuickWindow* WindowCoordinator::ensureMainWindow()
{
    if (m_window)
        return m_window;
    m_window = createHiddenWindow(m_engine, QString::fromLatin1(mainUrl),
                                  {{QStringLiteral("title"), QString::fromStdString(L("钧禾 Zov iz"))}});
    if (!m_window)
        return nullptr;
    m_window->setMinimumSize(m_window->minimumSize().expandedTo(QSize(minimumWidth, minimumHeight)));
    // Without a controller every asynchronous build (a Loader's, the popup's panel) is made at once;
    // the window's builds it a few milliseconds at a time between frames.
    if (!m_engine.incubationController())
        m_engine.setIncubationController(m_window->incubationController());
    restoreFrame();
    m_window->installEventFilter(this);
    connect(m_window, &QWindow::visibleChanged, this, &WindowCoordinator::mainWindowVisibleChanged);
    // A window minimised and then restored by the window manager keeps the minimised hint Qt gave
    // it, so the window manager may map it minimised at the next showing. Between a show request
    // and the window's first exposure a minimised state is that, never the user's: undo it.
    connect(m_window, &QWindow::windowStateChanged, this, [this] {
        if (!m_restoring || !(m_window->windowStates() & Qt::WindowMinimized))
            return;
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
        bringToFront(m_window);
    });
    for (auto signal : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(m_window, signal, &m_frameTimer, qOverload<>(&QTimer::start));
    // The first frame on screen, for start-up measurements.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(m_window, &QQuickWindow::frameSwapped, this, [this, once] {
        trace("first-frame");
        disconnect(*once);
        // From now on the overlays are built ahead, between frames, not when they are opened.
        UIState::shared().setBuildAhead(true);
        emit firstFrameShown();
    });
    return m_window;
}

bool WindowCoordinator::mainWindowVisible() const
{
    return m_window && m_window->isVisible();
}

void WindowCoordinator::show(std::optional<Route> route)
{
    QQuickWindow* window = ensureMainWindow();
    if (!window)
        return;
    if (route)
        m_model.navigate(*route);
    m_restoring = !window->isVisible() || !window->isExposed() || (window->windowStates() & Qt::WindowMinimized);
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    if (!m_drawnBeforeShowing && !window->isVisible()
        && window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        // The software renderer draws on this thread; drawn before the window is mapped, the first
        // frame is ready when it appears instead of holding the shown window still.
        m_drawnBeforeShowing = true;
        // The content takes the window's size from its first resize event, which comes once the
        // window is mapped; drawn before, it gets that size now.
        window->contentItem()->setSize(window->size());
        window->grabWindow();
        UIState::shared().setBuildAhead(true);
    }
    window->show();
    bringToFront(window);
    m_model.health().startHardwareMonitoring();
    QTimer::singleShot(updateReminderDelayMs, &m_model, [model = &m_model] { model->updates().remindUpdateOnce(); });
    trace("window-shown");
    emit shown();
}

void WindowCoordinator::setAllowClose(bool allow)
{
    if (allow == m_allowClose)
        return;
    m_allowClose = allow;
    emit allowCloseChanged();
}

WindowCoordinator::CloseOutcome WindowCoordinator::closeOutcome(bool allowClose, bool keepAlive, bool trayShown)
{
    if (allowClose)
        return CloseOutcome::close;
    if (!keepAlive)
        return CloseOutcome::terminate;
    // A hidden window is out of the task list: only the status item could bring it back.
    return trayShown ? CloseOutcome::hideToTray : CloseOutcome::minimize;
}

bool WindowCoordinator::shouldClose()
{
    switch (closeOutcome(m_allowClose, m_model.settings().trayKeepAlive, m_trayShown && m_trayShown())) {
    case CloseOutcome::close:
        return true;
    case CloseOutcome::hideToTray:
        if (m_window)
            m_window->hide();
        m_model.health().stopHardwareMonitoring();
        trace("window-hidden");
        return false;
    case CloseOutcome::minimize:
        minimize();
        trace("window-minimized");
        return false;
    case CloseOutcome::terminate:
        break;
    }
    setAllowClose(true);
    m_terminate();
    return false;
}

void WindowCoordinator::requestClose()
{
    if (m_window && shouldClose())
        m_window->close();
}

void WindowCoordinator::minimize()
{
    m_restoring = false;
    if (m_window)
        m_window->showMinimized();
}

void WindowCoordinator::zoom()
{
    if (!m_window)
        return;
    if (m_window->windowStates() & Qt::WindowMaximized)
        m_window->showNormal();
    else
        m_window->showMaximized();
}

void WindowCoordinator::setMainMenu(QMenu* menu)
{
    m_menu = menu;
}

void WindowCoordinator::popupMainMenu(qreal x, qreal y)
{
    if (!m_window || !m_menu)
        return;
    m_menu->popup(m_window->mapToGlobal(QPointF(x, y).toPoint()));
}

void WindowCoordinator::setTerminate(std::function<void()> terminate)
{
    m_terminate = std::move(terminate);
}

void WindowCoordinator::setTrayShown(std::function<bool()> trayShown)
{
    m_trayShown = std::move(trayShown);
}

void WindowCoordinator::retitle()
{
    if (m_window)
        m_window->setTitle(QString::fromStdString(L("钧禾 Zov iz")));
}

QString WindowCoordinator::frameText(const QRect& frame, const QRect& screen)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(screen.x())
        .arg(screen.y())
        .arg(screen.width())
        .arg(screen.height());
}

std::optional<QRect> WindowCoordinator::frameFromText(const QString& text)
{
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

QRect WindowCoordinator::fittedFrame(const QRect& saved, const QRect& area, const QSize& minimum)
{
    // The defaults file is the user's to edit: a frame larger than the screen would make the window
    // allocate a surface of that size.
    const QSize size = saved.size().boundedTo(area.size()).expandedTo(minimum);
    const int x = std::clamp(saved.x(), area.x(), std::max(area.x(), area.x() + area.width() - size.width()));
    const int y = std::clamp(saved.y(), area.y(), std::max(area.y(), area.y() + area.height() - size.height()));
    return {QPoint(x, y), size};
}

void WindowCoordinator::restoreFrame()
{
    const auto saved = frameFromText(defaults().value(QString::fromLatin1(frameKey)).toString());
    // A frame saved on a screen that is gone is not restored.
    if (saved) {
        if (const QRect area = screenAreaFor(*saved); area.isValid()) {
            m_window->setGeometry(fittedFrame(*saved, area, m_window->minimumSize()));
            return;
        }
    }
    m_window->resize(initialWidth, initialHeight);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Centred; on a screen smaller than the window its top left stays on screen.
    QPoint origin = area.center() - QPoint(initialWidth / 2, initialHeight / 2);
    origin.setX(std::max(origin.x(), area.x()));
    origin.setY(std::max(origin.y(), area.y()));
    m_window->setFramePosition(origin);
}

void WindowCoordinator::saveFrame()
{
    // Only a normal frame is remembered: a maximised or minimised one says nothing of where the
    // window goes next time.
    if (!m_window || !m_window->isVisible() || (m_window->windowStates() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QRect frame = m_window->geometry();
    defaults().setValue(QString::fromLatin1(frameKey), frameText(frame, screenAreaFor(frame)));
}

void WindowCoordinator::flushFrame()
{
    if (m_frameTimer.isActive()) {
        m_frameTimer.stop();
        saveFrame();
    }
}

bool WindowCoordinator::handleShortcut(QKeyEvent* event)
{
    if (!m_menu)
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier) || event->isAutoRepeat())
        return false;
    const QKeySequence pressed(QKeyCombination(modifiers, static_cast<Qt::Key>(event->key())));
    QAction* action = MainMenu::actionFor(m_menu, pressed);
    if (!action || !action->isEnabled())
        return false;
    return MainMenu::perform(action, m_window ? m_window->focusObject() : nullptr);
}

bool WindowCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Close:
            // Every close request, the window manager's included, goes through the close rule.
            if (!shouldClose()) {
                event->ignore();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (handleShortcut(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::Expose:
            if (m_window->isExposed())
                m_restoring = false;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zelvo::app
