#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

class QWindow;

namespace quillet {

// Bringing a window to the user who asked for it, past the window manager's focus-stealing
// prevention (metacity, Mutter, KWin). Such a window manager only activates a window for a
// request stamped no earlier than the user's last input elsewhere; Qt stamps its requests with
// the last event time it saw itself, and the inputs that call the editor window (a grabbed
// hotkey, raw key events, a later launch) never reach Qt. So whoever receives such an input
// notes its time here, and the next activation uses it. Everything is process-wide, like the
// X server time Qt keeps, and runs on the main thread.
class WindowActivation final
{
public:
    WindowActivation() = delete;

    // The X server time of the input that asks for a window: the hotkey's press, a tap.
    static void noteUserTime(std::uint32_t time);
    // A later launch that asks for the window, with its launcher's startup-notification id
    // ($DESKTOP_STARTUP_ID): the id's "_TIME<n>" is the moment the user launched, and the
    // launcher's busy feedback ends with the next activation. A launch without one (a command
    // bound to a key by a hotkey daemon) counts as the user's input of the moment the window
    // is activated. A launch from a Wayland desktop may carry an activation token instead
    // ($XDG_ACTIVATION_TOKEN).
    static void noteLaunch(const QByteArray &startupId, const QByteArray &activationToken = {});
    // A Wayland compositor raises a window only for a request that carries a token it handed
    // out for the user's input: a launcher's, or the shortcut portal's with a press. Used by the
    // next activation, once, and only within moments of being noted.
    static void noteActivationToken(const QByteArray &token);

    // On X11: moves the shown window onto the current virtual desktop when it was left on
    // another, and asks the window manager to make it the active window, stamped with the time
    // noted last (used once, and only within moments of being noted). Answers whether it asked;
    // elsewhere, without such a time or without a window manager, activating is left to Qt.
    // On Wayland it hands the noted activation token to Qt, which sends it with the window's
    // next activation request (QWindow::requestActivate).
    static bool activate(QWindow *window);

    // On X11 under a window manager that keeps _NET_ACTIVE_WINDOW: whether the window is the
    // active one there. Qt learns a moment late that its window lost the keyboard (on a busy
    // machine, seconds late after a switch of desktops), so a toggle asked in that moment
    // would hide a window the user no longer sees in front. None without such a window manager.
    static std::optional<bool> isActiveAtWindowManager(QWindow *window);

    // On X11: gives the keyboard back to a window of another application, as a pager does when
    // the user picks it (the user asked for it by pasting into it). Without a window manager
    // that takes such requests, focuses it directly.
    static void activateOtherWindow(std::uint32_t window);

    // The time in a startup id's "_TIME<n>" ending; none when it has none.
    static std::optional<std::uint32_t> startupIdTime(const QByteArray &id);
};

} // namespace quillet
