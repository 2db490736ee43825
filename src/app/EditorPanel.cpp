#include "app/EditorPanel.h"

#include "platform/desktop/WaylandWindowForwarding.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/x11/TaskbarEntry.h"
#include "platform/x11/WindowActivation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace quillet {

namespace {

// A window frame's border, and what a title bar adds to the height of its text, where the
// desktop does not say.
constexpr int kFrameBorder = 4;
constexpr int kTitleBarPadding = 20;

} // namespace

EditorPanel::EditorPanel(UserDefaults &defaults, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_defaults(defaults)
    , m_frameSave(scheduler, kFrameSaveDelay)
{
    setDocumentTitle(QString());
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (WaylandWindowForwarding::isWayland())
        m_waylandForwarding = new WaylandWindowForwarding(*this);
}

EditorPanel::~EditorPanel() = default;

void EditorPanel::setDocumentTitle(const QString &title)
{
    const QString application = QGuiApplication::applicationDisplayName();
    setWindowTitle(title.isEmpty() ? application : title + QStringLiteral(" \u2014 ") + application);
}

void EditorPanel::setContentView(QWidget *view)
{
    if (m_contentView)
        m_contentView->deleteLater();
    m_contentView = view;
    if (view)
        layout()->addWidget(view);
}

void EditorPanel::addNoticeBar(QWidget *bar)
{
    static_cast<QVBoxLayout *>(layout())->insertWidget((m_hasToolbar ? 1 : 0) + m_noticeBarCount++, bar);
}

void EditorPanel::setMenuBar(QMenuBar *menuBar)
{
    layout()->setMenuBar(menuBar);
}

QMenuBar *EditorPanel::menuBar() const
{
    return qobject_cast<QMenuBar *>(layout()->menuBar());
}

void EditorPanel::setToolbar(QWidget *toolbar)
{
    if (m_hasToolbar)
        return;
    m_hasToolbar = true;
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, toolbar);
}

void EditorPanel::centreAndRestoreFrame()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // restoreGeometry() refuses data it cannot read, but takes any size: a frame saved on a
    // larger screen, or edited by hand, could make a window far larger than any screen (and a
    // backing store of gigabytes).
    if (const std::optional<QByteArray> saved = m_defaults.dataForKey(QString::fromLatin1(kFrameAutosaveName)))
        restoreGeometry(*saved);
    // The default size too may not fit: a short screen (1280 x 533, say) would put the centred
    // window's title bar above the screen's top.
    keepOnScreen();
}

QMargins EditorPanel::expectedFrameMargins() const
{
    if (const QWindow *window = windowHandle(); window && window->isVisible() && !window->frameMargins().isNull())
        return window->frameMargins();
    // Before the first frame (X11), or drawn by a compositor that does not say (Wayland): room
    // for a title bar of the desktop's font and thin borders. Windows of the platforms without a
    // desktop (tests, offscreen) have no frame.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return {};
    return {kFrameBorder, fontMetrics().height() + kTitleBarPadding + kFrameBorder, kFrameBorder, kFrameBorder};
}

void EditorPanel::keepOnScreen()
{
    const QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The window with the desktop's frame around it within the room the screen leaves windows,
    // its title bar first.
    const QMargins margins = expectedFrameMargins();
    const QRect available = screen->availableGeometry().marginsRemoved(margins);
    QRect frame = geometry();
    frame.setSize(frame.size().boundedTo(available.size()).expandedTo(minimumSize()));
    frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() + 1 - frame.width())));
    frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height())));
    if (frame != geometry())
        setGeometry(frame);
}

void EditorPanel::saveFrameNow()
{
    m_frameSave.cancel();
    m_defaults.setData(QString::fromLatin1(kFrameAutosaveName), saveGeometry());
}

void EditorPanel::scheduleFrameSave()
{
    m_frameSave.schedule([this] { saveFrameNow(); });
}

void EditorPanel::setPinned(bool pinned)
{
    QWindow *window = windowHandle();
    if (!window) {
        setWindowFlag(Qt::WindowStaysOnTopHint, pinned);
        return;
    }
    // Changing the widget's flags would re-create the native window and hide it: tell the
    // native window, and only record the flag in the widget.
    window->setFlag(Qt::WindowStaysOnTopHint, pinned);
    overrideWindowFlags(pinned ? windowFlags() | Qt::WindowStaysOnTopHint : windowFlags() & ~Qt::WindowStaysOnTopHint);
}

bool EditorPanel::isPinned() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void EditorPanel::bringToFront()
{
    const bool wasShown = isVisible() && !isMinimized();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    // Qt's own request carries the time of the last event Qt saw, which a window manager that
    // prevents focus stealing refuses when the user called the window from another application;
    // sent after the one stamped with the user's time, it would flag the window as demanding
    // attention again.
    const bool asked = WindowActivation::activate(windowHandle());
    if (!asked && m_waylandForwarding)
        m_waylandForwarding->activate(wasShown);
    else if (!asked)
        activateWindow();
    // A window hidden while it had the focus, when nothing else took the focus, keeps it in Qt's
    // eyes: showing it again changes nothing that Qt would report, so Qt never makes the widget
    // the active window again, and typing would reach no widget.
    if (QGuiApplication::focusWindow() == windowHandle() && !isActiveWindow())
        QApplication::setActiveWindow(this);
}

bool EditorPanel::staysBehindOthers() const
{
    return m_waylandForwarding && m_waylandForwarding->staysBehind();
}

void EditorPanel::setTaskbarEntryShown(bool shown)
{
    if (shown == m_taskbarEntryShown)
        return;
    m_taskbarEntryShown = shown;
    if (windowHandle())
        TaskbarEntry::setShown(windowHandle(), shown);
}

void EditorPanel::closeEvent(QCloseEvent *event)
{
    Q_EMIT windowWillClose();
    // Accepting only hides a window that is not deleted on close.
    event->accept();
}

void EditorPanel::showEvent(QShowEvent *event)
{
    // The native window exists now but is not mapped yet.
    if (!m_taskbarEntryShown)
        TaskbarEntry::setShown(windowHandle(), false);
    QWidget::showEvent(event);
}

void EditorPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        scheduleFrameSave();
}

void EditorPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        scheduleFrameSave();
}

void EditorPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        scheduleFrameSave();
}

} // namespace quillet
