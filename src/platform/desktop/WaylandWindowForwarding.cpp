#include "platform/desktop/WaylandWindowForwarding.h"

#include "platform/core/Log.h"
#include "platform/desktop/WaylandActivationToken.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace quillet {

bool WaylandWindowForwarding::isWayland()
{
    return QGuiApplication::platformName().startsWith(u"wayland");
}

WaylandWindowForwarding::WaylandWindowForwarding(QWidget &window)
    : QObject(&window)
    , m_window(window)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &WaylandWindowForwarding::waitEnded);
    // Whenever it comes in front, also later than waited for (a busy compositor).
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (!isActive())
            return;
        m_wait.stop();
        m_step = Step::None;
        m_staysBehind = false;
    });
}

bool WaylandWindowForwarding::isActive() const
{
    // A dialog of the window in front counts: the window is in front with it.
    const QWindow *handle = m_window.windowHandle();
    return handle && handle->isActive();
}

void WaylandWindowForwarding::activate(bool wasShown)
{
    QWindow *handle = m_window.windowHandle();
    if (!handle || isActive()) {
        m_wait.stop();
        m_step = Step::None;
        qunsetenv("XDG_ACTIVATION_TOKEN");
        return;
    }
    // While another window of the application has the keyboard, Qt asks for a token itself,
    // with that window and the user's last input in it, which every compositor grants.
    if (qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN") && !QGuiApplication::focusWindow()) {
        const QByteArray token = WaylandActivationToken::request(QGuiApplication::desktopFileName().toUtf8());
        if (!token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token);
    }
    // Qt's Wayland plugin sends the token from the environment with the request, and takes it
    // out, where the compositor has xdg-activation-v1.
    handle->requestActivate();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    if (isActive()) {
        m_wait.stop();
        m_step = Step::None;
        return;
    }
    // A window shown just now is a new window, which is all that showing it anew could do.
    if (!wasShown)
        return;
    m_step = Step::Asked;
    m_wait.start(kActivationWait);
}

void WaylandWindowForwarding::waitEnded()
{
    const Step step = std::exchange(m_step, Step::None);
    // Hidden in the meantime, nothing is called forward any more; another window of the
    // application that has the keyboard (a dialog, the settings) tells nothing of the desktop.
    if (isActive() || !m_window.isVisible() || QGuiApplication::focusWindow())
        return;
    if (step == Step::Asked) {
        qCInfo(lcDiagnostics) << "[Window] The compositor did not bring the window forward on request: showing it anew";
        m_step = Step::ShownAnew;
        m_window.hide();
        m_window.show();
        m_wait.start(kNewWindowWait);
        return;
    }
    qCInfo(lcDiagnostics) << "[Window] The compositor leaves the window behind others even when shown anew: the "
                             "shortcut hides and shows it";
    m_staysBehind = true;
}

bool WaylandWindowForwarding::staysBehind() const
{
    return m_staysBehind && m_window.isVisible() && !isActive();
}

} // namespace quillet
