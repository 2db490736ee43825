/*
 * Chooses between an X11 piece and a null one for each of three interfaces. The three public
 * functions pass their pair of classes to create(), which asks x11Display() for the session. The
 * first of these calls also logs what is off or limited, if anything is.
 */
#include "platform/DesktopBackends.h"

#include "platform/Log.h"
#include "platform/NullActiveWindowTracker.h"
#include "platform/NullHotkeyBackend.h"
#include "platform/NullModifierTapMonitor.h"
#include "platform/X11ActiveWindowTracker.h"
#include "platform/X11HotkeyBackend.h"
#include "platform/X11ModifierTapMonitor.h"

#include <QGuiApplication>

namespace quillet::desktop {

namespace {

// The X11 session, or nothing after logging once that the X11 pieces are off.
std::optional<X11Display> x11Display()
{
    const std::optional<X11Display> display = X11Display::fromApplication();
    // One flag serves all three create() instantiations, because x11Display() is no template; the
    // display itself is looked up again on each call.
    static bool explained = false;
    if (explained)
        return display;
    explained = true;
    if (!display) {
        qCInfo(lcDiagnostics).noquote()
            << QStringLiteral("[Hotkeys] Global shortcuts need an X11 session; this session runs on \"%1\", so "
                              "the show/hide and clipboard shortcuts and modifier triple taps are off. Everything "
                              "else works as usual.")
                   .arg(QGuiApplication::platformName());
    } else if (qgetenv("XDG_SESSION_TYPE") == "wayland") {
        // Under XWayland the X server only sees keys typed into X11 applications.
        qCInfo(lcDiagnostics) << "[Hotkeys] This is a Wayland session running Quillet through XWayland: global "
                                 "shortcuts and modifier triple taps work only while an X11 application has the focus.";
    }
    return display;
}

// Both classes must derive from Interface. The X11 one is built from the display and the null one
// without arguments, so callers get an object either way.
template<typename Interface, typename X11Piece, typename NullPiece>
std::unique_ptr<Interface> create()
{
    if (const std::optional<X11Display> display = x11Display())
        return std::make_unique<X11Piece>(*display);
    return std::make_unique<NullPiece>();
}

} // namespace

std::unique_ptr<GlobalHotkeyBackend> createHotkeyBackend()
{
    return create<GlobalHotkeyBackend, X11HotkeyBackend, NullHotkeyBackend>();
}

std::unique_ptr<ModifierTapMonitor> createModifierTapMonitor()
{
    return create<ModifierTapMonitor, X11ModifierTapMonitor, NullModifierTapMonitor>();
}

std::unique_ptr<ActiveWindowTracker> createActiveWindowTracker()
{
    return create<ActiveWindowTracker, X11ActiveWindowTracker, NullActiveWindowTracker>();
}

} // namespace quillet::desktop
