#pragma once

class QWindow;

namespace quillet {

// Whether a window has its own entry in the desktop's taskbar. On X11 this is the window
// manager's _NET_WM_STATE_SKIP_TASKBAR state: the window keeps its type and flags, so a shown
// window stays shown. Elsewhere (Wayland) nothing can be asked and every window keeps its entry.
class TaskbarEntry final
{
public:
    TaskbarEntry() = delete;

    // Asks the window manager to list the window in the taskbar or not. For a window that is
    // not mapped the state is written as a property, which the window manager reads when it
    // maps the window. Window managers drop the state of a withdrawn window, so call this again
    // before each show.
    static void setShown(QWindow *window, bool shown);
    // Whether the window's own property asks to skip the taskbar. Answers false where there is
    // no such property (not X11, no window).
    static bool isSkipRequested(QWindow *window);
};

} // namespace quillet
