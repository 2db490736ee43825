/*
 * Sends Ctrl+V to the window that was active before this program's own, as synthetic key events
 * through the XTest extension. paste() notes the target, hides the own window, asks for the
 * target's activation and leaves the typing to the scheduler. The delayed step reschedules itself
 * until the target has the focus, is gone or the checks run out. It then releases held modifiers,
 * types the keys and flushes the connection.
 */
#include "platform/x11/X11FrontApplicationPaster.h"

#include "platform/desktop/ActiveWindowTracker.h"
#include "platform/x11/WindowActivation.h"

#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <memory>

namespace quillet {

namespace {

// XCB allocates replies with malloc, so they must be released with free, not delete.
template<typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

} // namespace

X11FrontApplicationPaster::X11FrontApplicationPaster(X11Display display, const ActiveWindowTracker &tracker,
                                                     Scheduler &scheduler)
    : m_display(display)
    , m_tracker(tracker)
    , m_scheduler(scheduler)
    , m_keymap(display.connection)
{
}

X11FrontApplicationPaster::~X11FrontApplicationPaster() = default;

bool X11FrontApplicationPaster::canPaste() const
{
    // XCB caches this answer and owns it, so the pointer must not be freed.
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(m_display.connection, &xcb_test_id);
    return xtest && xtest->present;
}

void X11FrontApplicationPaster::paste(const std::function<void()> &hideOwnWindow)
{
    if (!canPaste())
        return;
    // Read before hiding: the window manager then activates some other window.
    const std::uint32_t previous = m_tracker.lastOtherWindow();
    if (hideOwnWindow)
        hideOwnWindow();
    if (previous != XCB_WINDOW_NONE)
        WindowActivation::activateOtherWindow(previous);
    m_scheduler.after(kPasteDelay, &m_context, [this, previous] { typeControlVOnceFocused(previous, 0); });
}

void X11FrontApplicationPaster::typeControlVOnceFocused(std::uint32_t window, int checks)
{
    // Keys typed before the window manager has handed the keyboard back would go to whatever
    // window has it in the meantime, or to none. A window that has gone is not waited for.
    const bool waiting = window != XCB_WINDOW_NONE && checks < kFocusChecks && !m_display.hasFocusWithin(window)
                         && windowExists(window);
    // With checks counting from 0, there are at most 150 waits of 0.02 s, about 3 s; the call with
    // checks at 150 types regardless.
    if (waiting) {
        m_scheduler.after(kFocusCheckInterval, &m_context,
                          [this, window, checks] { typeControlVOnceFocused(window, checks + 1); });
        return;
    }
    releaseHeldModifiers();
    typeControlV();
    xcb_flush(m_display.connection);
}

bool X11FrontApplicationPaster::windowExists(std::uint32_t window) const
{
    // For a destroyed window the server answers with an error, which arrives here as a null reply.
    xcb_connection_t *connection = m_display.connection;
    const Owned<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
    return attributes != nullptr;
}

void X11FrontApplicationPaster::fakeKey(std::uint8_t type, xcb_keycode_t keycode)
{
    // Only queues the request; typeControlVOnceFocused flushes once the whole sequence is queued.
    xcb_test_fake_input(m_display.connection, type, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
}

void X11FrontApplicationPaster::releaseHeldModifiers()
{
    // Alt of Alt+1, or Ctrl+Shift of a hotkey, still down would turn Ctrl+V into another command.
    xcb_connection_t *connection = m_display.connection;
    const Owned<xcb_query_keymap_reply_t> keys(xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr),
                                               &std::free);
    const Owned<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &std::free);
    if (!keys || !mapping)
        return;
    const xcb_keycode_t *modifierKeys = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int count = xcb_get_modifier_mapping_keycodes_length(mapping.get());
    for (int i = 0; i < count; ++i) {
        const xcb_keycode_t keycode = modifierKeys[i];
        // Zero fills unused slots of the modifier mapping. The keymap has one bit per keycode:
        // keycode 37 is bit 5 of byte 4.
        if (keycode != 0 && (keys->keys[keycode / 8] & (1 << (keycode % 8))))
            fakeKey(XCB_KEY_RELEASE, keycode);
    }
}

void X11FrontApplicationPaster::typeControlV()
{
    const std::vector<xcb_keycode_t> control = m_keymap.keycodesForKeysym(XK_Control_L);
    const std::vector<xcb_keycode_t> v = m_keymap.keycodesForKeysym(XK_v);
    // Both keys are looked up before the first press, so a missing V cannot leave Control held
    // down.
    if (control.empty() || v.empty())
        return;
    fakeKey(XCB_KEY_PRESS, control.front());
    fakeKey(XCB_KEY_PRESS, v.front());
    fakeKey(XCB_KEY_RELEASE, v.front());
    fakeKey(XCB_KEY_RELEASE, control.front());
}

} // namespace quillet
