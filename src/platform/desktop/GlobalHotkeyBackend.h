#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace quillet {

// What became of the combination registered under an id, as far as the process knows.
struct HotkeyBinding
{
    enum class State {
        None,        // nothing is registered under the id
        Active,      // pressing it runs its action
        Pending,     // the desktop has not answered yet
        Taken,       // another program holds the combination
        NoSuchKey,   // the keyboard has no key for it
        NoShortcuts, // this desktop offers applications no global shortcuts at all
        NotBound,    // the desktop has it but bound no keys to it
        Refused,     // the desktop did not take it: refused or declined it, or its portal failed
        PortalGone,  // the desktop's shortcut portal has gone (ended or crashed): bound again when it is back
    };
    State state = State::None;
    // Active: the keys as the desktop names them ("Ctrl+Alt+K") where the desktop chose them,
    // which may differ from the combination registered; empty where they are that combination.
    QString desktopKeys = {};
    bool operator==(const HotkeyBinding &) const = default;
};

// Key combinations that work whichever application is in front. A combination is given as a
// stored shortcut's key code and modifier bits and registered under an id of the caller's.
class GlobalHotkeyBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    GlobalHotkeyBackend(const GlobalHotkeyBackend &) = delete;
    GlobalHotkeyBackend &operator=(const GlobalHotkeyBackend &) = delete;
    ~GlobalHotkeyBackend() override = default;

    // Answers false, after logging why, when the combination cannot be had: another program
    // holds it, the keyboard has no such key, or there are no global shortcuts here at all.
    // An id registered before is released first.
    virtual bool registerHotkey(quint32 id, std::uint16_t keyCode, std::uint64_t modifiers) = 0;
    // Releases the combination of the id; nothing happens for an id not registered.
    virtual void unregisterHotkey(quint32 id) = 0;
    // What became of the id's registration. Where the desktop decides later, bindingChanged
    // tells when it has.
    virtual HotkeyBinding binding(quint32 id) const = 0;

Q_SIGNALS:
    // The combination of the id was pressed (once per press; holding it down does not repeat).
    void activated(quint32 id);
    // binding(id) answers something else now (the desktop answered, or changed the keys).
    void bindingChanged(quint32 id);
};

} // namespace quillet
