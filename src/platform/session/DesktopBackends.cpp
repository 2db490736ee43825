#include "platform/session/DesktopBackends.h"

#include "platform/core/Log.h"
#include "platform/desktop/NullActiveWindowTracker.h"
#include "platform/desktop/NullFrontApplicationPaster.h"
#include "platform/desktop/NullHotkeyBackend.h"
#include "platform/desktop/NullModifierTapMonitor.h"
#include "platform/x11/X11ActiveWindowTracker.h"
#include "platform/x11/X11FrontApplicationPaster.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "platform/x11/X11ModifierTapMonitor.h"

#include <QGuiApplication>

#include <utility>

namespace quillet::desktop {

namespace {

bool isWaylandSession()
{
    return qgetenv("XDG_SESSION_TYPE") == "wayland" || QGuiApplication::platformName().startsWith(u"wayland");
}

// Says what the session allows for global shortcuts and triple taps. Only the hotkey backend
// knows whether the portal is there, so only it explains, once per backend it makes.
void explain(bool x11, bool portal)
{
    if (portal) {
        qCInfo(lcDiagnostics) << "[Hotkeys] Global shortcuts go through the desktop's shortcut portal, which may ask "
                                 "you to confirm them. Modifier triple taps need an X11 session.";
    } else if (!x11) {
        qCInfo(lcDiagnostics).noquote()
            << QStringLiteral("[Hotkeys] Global shortcuts need an X11 session or a desktop with the GlobalShortcuts "
                              "portal; this session runs on \"%1\" without one, so the show/hide and clipboard "
                              "shortcuts and modifier triple taps are off. Bind a keyboard shortcut of the desktop "
                              "to \"quillet --toggle\" (and \"quillet --clipboard\") instead. Everything else works "
                              "as usual.")
                   .arg(QGuiApplication::platformName());
    } else if (isWaylandSession()) {
        // Under XWayland the X server only sees keys typed into X11 applications.
        qCInfo(lcDiagnostics) << "[Hotkeys] This is a Wayland session running Quillet through XWayland: global "
                                 "shortcuts and modifier triple taps work only while an X11 application has the focus.";
    }
}

template<typename Interface, typename X11Piece, typename NullPiece>
std::unique_ptr<Interface> create()
{
    const std::optional<X11Display> display = X11Display::fromApplication();
    if (display)
        return std::make_unique<X11Piece>(*display);
    return std::make_unique<NullPiece>();
}

} // namespace

std::unique_ptr<GlobalHotkeyBackend> createHotkeyBackend(std::map<quint32, PortalHotkeyBackend::Purpose> purposes)
{
    // In a Wayland session the X server (if any) sees only the keys of X11 applications.
    const bool x11 = X11Display::fromApplication().has_value();
    if (isWaylandSession()) {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        const bool portal = PortalHotkeyBackend::isAvailable(bus);
        // Without the portal yet (at login, where nothing starts it on demand), the portal's
        // hotkey backend waits for it and binds the shortcuts once it is there.
        if (portal || (!x11 && bus.isConnected())) {
            explain(x11, portal);
            return std::make_unique<PortalHotkeyBackend>(
                bus, std::move(purposes),
                portal ? PortalHotkeyBackend::Portal::OnBus : PortalHotkeyBackend::Portal::NotYet);
        }
    }
    explain(x11, false);
    return create<GlobalHotkeyBackend, X11HotkeyBackend, NullHotkeyBackend>();
}

bool canDetectModifierTaps()
{
    return !isWaylandSession() && X11Display::fromApplication().has_value();
}

std::unique_ptr<ModifierTapMonitor> createModifierTapMonitor()
{
    return create<ModifierTapMonitor, X11ModifierTapMonitor, NullModifierTapMonitor>();
}

std::unique_ptr<ActiveWindowTracker> createActiveWindowTracker()
{
    return create<ActiveWindowTracker, X11ActiveWindowTracker, NullActiveWindowTracker>();
}

std::unique_ptr<FrontApplicationPaster> createFrontApplicationPaster(const ActiveWindowTracker &tracker,
                                                                     Scheduler &scheduler)
{
    // Through XWayland, typed keys reach X11 applications only, and most are Wayland's.
    if (isWaylandSession())
        return std::make_unique<NullFrontApplicationPaster>();
    if (const std::optional<X11Display> display = X11Display::fromApplication())
        return std::make_unique<X11FrontApplicationPaster>(*display, tracker, scheduler);
    return std::make_unique<NullFrontApplicationPaster>();
}

} // namespace quillet::desktop
