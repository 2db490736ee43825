#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QWidget;

namespace quillet {

// Bringing a window in front on a Wayland compositor, which gives the keyboard to a window that
// is not in front only for a request carrying an activation token, and which hands the key press
// that called the window (a compositor's key binding, the shortcut portal's, a launcher's) to
// no one but itself. What works differs between compositors:
// - with a token (a launcher's, the portal's, or one asked for here: sway hands one out to any
//   application), the request brings the window forward;
// - without one that works (KWin refuses a token to an application whose window is not the
//   active one), the window shown anew is a new window, which sway and KWin put in front with
//   the keyboard;
// - where neither works, the window stays behind, and is said to: the caller then hides a shown
//   window rather than doing nothing.
// Each way gets a moment to take effect before the next is tried. Lives on the main thread,
// owned by the window.
class WaylandWindowForwarding final : public QObject
{
    Q_OBJECT

public:
    // How long the compositor has to give the window the keyboard after an activation request,
    // and after showing the window anew, before the next way is tried.
    static constexpr std::chrono::milliseconds kActivationWait{250};
    static constexpr std::chrono::milliseconds kNewWindowWait{2000};

    // Whether the application's windows are on a Wayland compositor.
    static bool isWayland();

    explicit WaylandWindowForwarding(QWidget &window);

    // Asks for the keyboard for the window, which the caller has just shown: wasShown tells
    // whether it was shown already (then it may be behind another application's window, and
    // is shown anew when the request does not bring it forward) or is shown just now. An
    // activation token in XDG_ACTIVATION_TOKEN (a launcher's) is used, and then taken out of
    // the environment, so that no program started later gets it.
    void activate(bool wasShown);

    // Whether the window is shown but stayed behind when it was last called forward, even
    // shown anew: on this desktop nothing brings it in front.
    bool staysBehind() const;

private:
    enum class Step { None, Asked, ShownAnew };

    bool isActive() const;
    void waitEnded();

    QWidget &m_window;
    QTimer m_wait;
    Step m_step = Step::None;
    bool m_staysBehind = false;
};

} // namespace quillet
