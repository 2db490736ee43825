#pragma once

#include "platform/scheduling/Scheduler.h"

#include <functional>

namespace quillet {

// Pasting into the application the user worked in before ours: our window goes away, the
// window that was active before it gets the keyboard back, and a moment later Ctrl+V is typed
// there for the user. Needs a window system that lets one application type into another (X11
// with the XTest extension); elsewhere it cannot, and says so.
class FrontApplicationPaster
{
public:
    // Time for the window manager to hand the keyboard back before the keys are typed.
    static constexpr Seconds kPasteDelay{0.15};

    FrontApplicationPaster() = default;
    FrontApplicationPaster(const FrontApplicationPaster &) = delete;
    FrontApplicationPaster &operator=(const FrontApplicationPaster &) = delete;
    virtual ~FrontApplicationPaster() = default;

    // Whether this session lets us type into other applications.
    virtual bool canPaste() const = 0;
    // Hides our window with the function given (the caller's way of hiding it, never a toggle),
    // re-activates the window that was active before ours, and after kPasteDelay (and, where it
    // can tell, once that window has the keyboard) lets go of every modifier key still held and
    // types Ctrl+V. Does nothing where canPaste() is false.
    virtual void paste(const std::function<void()> &hideOwnWindow) = 0;
};

} // namespace quillet
