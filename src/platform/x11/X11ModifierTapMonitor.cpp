#include "platform/x11/X11ModifierTapMonitor.h"

#include "platform/core/Log.h"
#include "platform/x11/WindowActivation.h"
#include "platform/x11/X11EventFilter.h"
#include "platform/x11/X11KeyTable.h"
#include "platform/x11/X11Keymap.h"

#include <xcb/xinput.h>

#include <cstdlib>

namespace quillet {

namespace {

constexpr std::uint32_t kRawKeyMask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;

// One device's selection as the request wants it: the header and one word of event bits.
struct DeviceEventMask
{
    xcb_input_event_mask_t head;
    std::uint32_t bits;
};

// What this client has selected on the window for all master devices, so that changing the raw
// key bits keeps whatever else Qt selected there.
std::uint32_t selectedMasterBits(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_input_xi_get_selected_events_reply_t *reply =
        xcb_input_xi_get_selected_events_reply(connection, xcb_input_xi_get_selected_events(connection, window), nullptr);
    if (!reply)
        return 0;
    std::uint32_t bits = 0;
    for (auto it = xcb_input_xi_get_selected_events_masks_iterator(reply); it.rem > 0; xcb_input_event_mask_next(&it)) {
        if (it.data->deviceid == XCB_INPUT_DEVICE_ALL_MASTER && xcb_input_event_mask_mask_length(it.data) > 0)
            bits = xcb_input_event_mask_mask(it.data)[0];
    }
    std::free(reply);
    return bits;
}

} // namespace

X11ModifierTapMonitor::X11ModifierTapMonitor(X11Display display, QObject *parent)
    : ModifierTapMonitor(parent)
    , m_display(display)
{
    const xcb_query_extension_reply_t *xinput = xcb_get_extension_data(display.connection, &xcb_input_id);
    if (xinput && xinput->present)
        m_xinputOpcode = xinput->major_opcode;
    else
        qCWarning(lcDiagnostics) << "[Hotkeys] The X server has no XInput extension: modifier triple taps are off";
    m_keymap = std::make_unique<X11Keymap>(display.connection);
    m_filter = std::make_unique<X11EventFilter>([this](const xcb_generic_event_t *event) { return handleEvent(event); });
}

X11ModifierTapMonitor::~X11ModifierTapMonitor()
{
    setEnabled(false);
}

bool X11ModifierTapMonitor::setEnabled(bool enabled)
{
    if (enabled == m_enabled || !isAvailable())
        return m_enabled;
    if (!selectRawKeys(enabled)) {
        qCWarning(lcDiagnostics) << "[Hotkeys] The X server refused raw key events: modifier triple taps are off";
        return m_enabled;
    }
    m_enabled = enabled;
    m_heldModifiers.clear();
    return m_enabled;
}

bool X11ModifierTapMonitor::selectRawKeys(bool on)
{
    xcb_connection_t *connection = m_display.connection;
    std::uint32_t bits = selectedMasterBits(connection, m_display.root);
    bits = on ? (bits | kRawKeyMask) : (bits & ~kRawKeyMask);
    // Raw events of the master keyboard: each physical press once, whichever keyboard it came from.
    DeviceEventMask mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, bits};
    const xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(connection, m_display.root, 1, &mask.head);
    xcb_generic_error_t *error = xcb_request_check(connection, cookie);
    std::free(error);
    return error == nullptr;
}

bool X11ModifierTapMonitor::handleEvent(const xcb_generic_event_t *event)
{
    if (X11EventFilter::typeOf(event) != XCB_GE_GENERIC || m_xinputOpcode == 0)
        return false;
    const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
    if (generic->extension != m_xinputOpcode)
        return false;
    if (generic->event_type != XCB_INPUT_RAW_KEY_PRESS && generic->event_type != XCB_INPUT_RAW_KEY_RELEASE)
        return false;
    // Raw key events are ours alone: Qt never asks for them.
    const auto *raw = reinterpret_cast<const xcb_input_raw_key_press_event_t *>(event);
    if (m_enabled && !(raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT)) {
        handleRawKey(static_cast<xcb_keycode_t>(raw->detail), generic->event_type == XCB_INPUT_RAW_KEY_PRESS,
                     raw->time);
    }
    return true;
}

void X11ModifierTapMonitor::handleRawKey(xcb_keycode_t keycode, bool press, xcb_timestamp_t time)
{
    const auto keyCode = X11KeyTable::keyCodeForKeysym(m_keymap->keysymForKeycode(keycode));
    const std::uint64_t bit = keyCode ? X11KeyTable::modifierBitForKeyCode(*keyCode) : 0;
    if (bit == 0) {
        if (press)
            Q_EMIT otherKeyPressed();
        return;
    }
    if (!press) {
        m_heldModifiers.erase(keycode);
        return;
    }
    if (!m_heldModifiers.emplace(keycode, *keyCode).second)
        return; // auto-repeat of a key already down
    // The tap that completes a triple tap calls the window, which Qt never heard of.
    WindowActivation::noteUserTime(time);
    std::uint64_t flags = 0;
    for (const auto &[heldKeycode, heldCode] : m_heldModifiers)
        flags |= X11KeyTable::modifierBitForKeyCode(heldCode);
    Q_EMIT modifierPressed(*keyCode, flags);
}

} // namespace quillet
