#pragma once

#include "platform/desktop/FrontApplicationPaster.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Keymap.h"

#include <QObject>

namespace quillet {

class ActiveWindowTracker;
class Scheduler;

// Pastes through XTest on Qt's X connection. The window to go back to is the last window of
// another application that the window manager made active (from the tracker); the keys are
// typed as the user's own, with the keycodes of the current keyboard mapping, once that window
// has the keyboard.
class X11FrontApplicationPaster final : public FrontApplicationPaster
{
public:
    X11FrontApplicationPaster(X11Display display, const ActiveWindowTracker &tracker, Scheduler &scheduler);
    ~X11FrontApplicationPaster() override;

    bool canPaste() const override;
    void paste(const std::function<void()> &hideOwnWindow) override;

private:
    // A busy window manager may take longer than kPasteDelay to hand the keyboard back: the
    // keys wait for it, looking again at this interval, for at most this many looks (some
    // seconds); then they are typed wherever the keyboard is.
    static constexpr Seconds kFocusCheckInterval{0.02};
    static constexpr int kFocusChecks = 150;

    void typeControlVOnceFocused(std::uint32_t window, int checks);
    bool windowExists(std::uint32_t window) const;
    void releaseHeldModifiers();
    void typeControlV();
    void fakeKey(std::uint8_t type, xcb_keycode_t keycode);

    X11Display m_display;
    const ActiveWindowTracker &m_tracker;
    Scheduler &m_scheduler;
    X11Keymap m_keymap;
    // Ends the delayed typing with this object.
    QObject m_context;
};

} // namespace quillet
