#include "platform/x11/X11HotkeyBackend.h"

#include "platform/core/Log.h"
#include "platform/x11/WindowActivation.h"
#include "platform/x11/X11EventFilter.h"
#include "platform/x11/X11KeyTable.h"
#include "platform/x11/X11Keymap.h"

#include <algorithm>
#include <cstdlib>

namespace quillet {

namespace {

// The core modifiers a grab can name; the button bits of an event's state are not among them.
constexpr std::uint16_t kKeyModifierMask = 0xff;

} // namespace

X11HotkeyBackend::X11HotkeyBackend(X11Display display, QObject *parent)
    : GlobalHotkeyBackend(parent)
    , m_display(display)
    , m_keymap(std::make_unique<X11Keymap>(display.connection))
{
    connect(m_keymap.get(), &X11Keymap::changed, this, &X11HotkeyBackend::regrabAll);
    m_filter = std::make_unique<X11EventFilter>([this](const xcb_generic_event_t *event) { return handleEvent(event); });
}

X11HotkeyBackend::~X11HotkeyBackend()
{
    releaseAllGrabs();
    xcb_flush(m_display.connection);
}

bool X11HotkeyBackend::registerHotkey(quint32 id, std::uint16_t keyCode, std::uint64_t modifiers)
{
    unregisterHotkey(id);
    Registration registration{id, keyCode, modifiers, X11KeyTable::x11Modifiers(modifiers), {}};
    switch (grab(registration)) {
    case GrabResult::Grabbed:
        m_registrations.push_back(std::move(registration));
        return true;
    case GrabResult::Taken:
        m_refused[id] = HotkeyBinding::State::Taken;
        qCWarning(lcDiagnostics).noquote()
            << QStringLiteral("[Hotkeys] The global shortcut (%1) is taken by another program; it stays off")
                   .arg(X11KeyTable::combinationName(keyCode, modifiers));
        return false;
    case GrabResult::NoKey:
        m_refused[id] = HotkeyBinding::State::NoSuchKey;
        qCWarning(lcDiagnostics).noquote()
            << QStringLiteral("[Hotkeys] The keyboard has no key for the global shortcut (%1); it stays off")
                   .arg(X11KeyTable::combinationName(keyCode, modifiers));
        return false;
    }
    return false;
}

void X11HotkeyBackend::unregisterHotkey(quint32 id)
{
    m_refused.erase(id);
    const auto it = std::find_if(m_registrations.begin(), m_registrations.end(),
                                 [id](const Registration &registration) { return registration.id == id; });
    if (it == m_registrations.end())
        return;
    const Registration registration = std::move(*it);
    m_registrations.erase(it);
    ungrab(registration);
    // A round trip rather than a flush: when the call returns, the server has given the keys
    // back, so another program can take them at once.
    std::free(xcb_get_input_focus_reply(m_display.connection, xcb_get_input_focus(m_display.connection), nullptr));
}

HotkeyBinding X11HotkeyBackend::binding(quint32 id) const
{
    if (std::any_of(m_registrations.begin(), m_registrations.end(),
                    [id](const Registration &registration) { return registration.id == id; }))
        return {HotkeyBinding::State::Active};
    const auto refused = m_refused.find(id);
    return {refused == m_refused.end() ? HotkeyBinding::State::None : refused->second};
}

std::vector<std::uint16_t> X11HotkeyBackend::lockVariants() const
{
    std::vector<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
    if (const std::uint16_t numLock = m_keymap->numLockMask(); numLock != 0) {
        variants.push_back(numLock);
        variants.push_back(numLock | XCB_MOD_MASK_LOCK);
    }
    return variants;
}

X11HotkeyBackend::GrabResult X11HotkeyBackend::grab(Registration &registration)
{
    const auto keysym = X11KeyTable::keysymForKeyCode(registration.keyCode);
    registration.keycodes = keysym ? m_keymap->keycodesForKeysym(*keysym) : std::vector<xcb_keycode_t>{};
    if (registration.keycodes.empty())
        return GrabResult::NoKey;

    xcb_connection_t *connection = m_display.connection;
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : registration.keycodes) {
        for (std::uint16_t locks : lockVariants()) {
            // Without owner events every press comes to the root window, also while one of our
            // own windows has the focus.
            cookies.push_back(xcb_grab_key_checked(connection, 0, m_display.root, registration.modifiers | locks, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool taken = false;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            taken = true;
            std::free(error);
        }
    }
    if (taken) {
        ungrab(registration);
        xcb_flush(connection);
        return GrabResult::Taken;
    }
    return GrabResult::Grabbed;
}

bool X11HotkeyBackend::heldByAnother(const Registration &registration, xcb_keycode_t keycode) const
{
    return std::any_of(m_registrations.begin(), m_registrations.end(), [&](const Registration &other) {
        return &other != &registration && other.modifiers == registration.modifiers
               && std::find(other.keycodes.begin(), other.keycodes.end(), keycode) != other.keycodes.end();
    });
}

void X11HotkeyBackend::ungrab(const Registration &registration)
{
    // Ungrabbing only ever releases this client's own grabs; one that the other shortcut
    // shares is kept.
    for (xcb_keycode_t keycode : registration.keycodes) {
        if (heldByAnother(registration, keycode))
            continue;
        for (std::uint16_t locks : lockVariants())
            xcb_ungrab_key(m_display.connection, keycode, m_display.root, registration.modifiers | locks);
    }
}

void X11HotkeyBackend::releaseAllGrabs()
{
    // By keycode with any modifiers: right whatever the lock bits meant when they were grabbed.
    for (const Registration &registration : m_registrations) {
        for (xcb_keycode_t keycode : registration.keycodes)
            xcb_ungrab_key(m_display.connection, keycode, m_display.root, XCB_MOD_MASK_ANY);
    }
}

void X11HotkeyBackend::regrabAll()
{
    // The keycodes and the NumLock bit may mean something else now: release everything by the
    // old codes and grab again by the new mapping.
    releaseAllGrabs();
    std::vector<Registration> registrations = std::move(m_registrations);
    m_registrations.clear();
    m_down.clear();
    for (const Registration &registration : registrations) {
        registerHotkey(registration.id, registration.keyCode, registration.modifierBits);
        // Another program may have taken the keys that the combination now sits on.
        if (binding(registration.id).state != HotkeyBinding::State::Active)
            Q_EMIT bindingChanged(registration.id);
    }
    xcb_flush(m_display.connection);
}

bool X11HotkeyBackend::handleEvent(const xcb_generic_event_t *event)
{
    const std::uint8_t type = X11EventFilter::typeOf(event);
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (key->event != m_display.root)
        return false;
    const bool press = type == XCB_KEY_PRESS;
    // The server's auto-repeat sends a release and a press with the same time stamp, one
    // right after the other.
    const bool repeat = press && m_lastRelease == std::pair(key->detail, key->time);
    m_lastRelease.reset();
    if (!press)
        m_lastRelease = std::pair(key->detail, key->time);
    return handleKey(*key, press, repeat);
}

bool X11HotkeyBackend::handleKey(const xcb_key_press_event_t &event, bool press, bool repeat)
{
    const xcb_keycode_t keycode = event.detail;
    const std::uint16_t modifiers = event.state & kKeyModifierMask & ~(XCB_MOD_MASK_LOCK | m_keymap->numLockMask());
    const auto it = std::find_if(m_registrations.begin(), m_registrations.end(), [&](const Registration &registration) {
        return std::find(registration.keycodes.begin(), registration.keycodes.end(), keycode) != registration.keycodes.end()
               && (!press || registration.modifiers == modifiers);
    });
    if (it == m_registrations.end())
        return false;
    // Where the server reports repeats as presses without releases, only the first counts.
    repeat = repeat || (press && m_down[keycode]);
    m_down[keycode] = press;
    if (press && !repeat) {
        // The window this press calls must come forward although Qt never saw the press.
        WindowActivation::noteUserTime(event.time);
        Q_EMIT activated(it->id);
    }
    return true;
}

} // namespace quillet
