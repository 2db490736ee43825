/*
 * Sets and reads a window's skip-taskbar state on X11. Setting takes one of two routes: a visible
 * window goes through a message to the window manager, a hidden one has its state property edited
 * directly. Both public methods look up the display and the two atoms first and do nothing, or
 * answer false, when either is unavailable.
 */
#include "platform/x11/TaskbarEntry.h"

#include "platform/x11/X11Display.h"
#include "platform/x11/X11Properties.h"

#include <QWindow>

#include <algorithm>

namespace quillet {

namespace {

// _NET_WM_STATE client message actions and the source indication of a normal application.
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;

struct StateAtoms
{
    xcb_atom_t state;
    xcb_atom_t skipTaskbar;
};

std::optional<StateAtoms> stateAtoms(xcb_connection_t *connection)
{
    // Looked up on the first call and kept for the whole process; atom numbers belong to the X
    // server, not to one connection.
    static const StateAtoms atoms{X11Properties::atom(connection, "_NET_WM_STATE"),
                                  X11Properties::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR")};
    if (atoms.state == XCB_ATOM_NONE || atoms.skipTaskbar == XCB_ATOM_NONE)
        return std::nullopt;
    return atoms;
}

// A mapped window's state belongs to the window manager: ask it to change it.
void requestState(const X11Display &display, xcb_window_t window, const StateAtoms &atoms, bool skip)
{
    // Hiding the entry (skip true) sends {1, skipTaskbar, 0, 1}: add, the state, no second state,
    // normal application.
    X11Properties::sendToWindowManager(display.connection, display.root, window, atoms.state,
                                       {skip ? kStateAdd : kStateRemove, atoms.skipTaskbar, 0, kSourceApplication});
}

// An unmapped window's state is its own property; other states in it (Qt writes some) stay.
void writeState(xcb_connection_t *connection, xcb_window_t window, const StateAtoms &atoms, bool skip)
{
    std::vector<xcb_atom_t> states = X11Properties::readAtoms(connection, window, atoms.state);
    // Removing the atom before adding it keeps repeated calls from listing it twice.
    std::erase(states, atoms.skipTaskbar);
    if (skip)
        states.push_back(atoms.skipTaskbar);
    if (states.empty()) {
        xcb_delete_property(connection, window, atoms.state);
        return;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
}

} // namespace

void TaskbarEntry::setShown(QWindow *window, bool shown)
{
    const std::optional<X11Display> display = X11Display::fromApplication();
    if (!display || !window)
        return;
    const std::optional<StateAtoms> atoms = stateAtoms(display->connection);
    if (!atoms)
        return;
    // winId() creates the native window if there is none yet, so the state can be written before
    // the first show.
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (window->isVisible())
        requestState(*display, id, *atoms, !shown);
    else
        writeState(display->connection, id, *atoms, !shown);
    // xcb only buffers requests; without the flush the change could wait for later traffic.
    xcb_flush(display->connection);
}

bool TaskbarEntry::isSkipRequested(QWindow *window)
{
    const std::optional<X11Display> display = X11Display::fromApplication();
    // The handle check comes before winId(), so merely asking never creates a native window.
    if (!display || !window || !window->handle())
        return false;
    const std::optional<StateAtoms> atoms = stateAtoms(display->connection);
    if (!atoms)
        return false;
    const std::vector<xcb_atom_t> states =
        X11Properties::readAtoms(display->connection, static_cast<xcb_window_t>(window->winId()), atoms->state);
    return std::find(states.begin(), states.end(), atoms->skipTaskbar) != states.end();
}

} // namespace quillet
