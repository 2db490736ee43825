#pragma once

#include <QByteArray>

namespace quillet {

// An activation token asked of the Wayland compositor (xdg-activation-v1) over a short-lived
// connection of our own, as a launcher asks for one. A compositor gives the keyboard to a
// window that is not in front only for a request carrying such a token, and the application's
// toolkit asks for one only while one of its windows has the keyboard. wlroots compositors
// (sway) hand one out to any client and honour it; KWin refuses one to an application whose
// window is not the active one (its token then activates nothing). Runs on the main thread.
class WaylandActivationToken final
{
public:
    WaylandActivationToken() = delete;

    // The token the compositor named by WAYLAND_DISPLAY hands out for the application
    // (appId: its desktop entry's name); empty where there is no compositor or it has no
    // xdg-activation-v1.
    static QByteArray request(const QByteArray &appId);
};

} // namespace quillet
