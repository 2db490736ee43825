#pragma once

#include <QObject>

#include <cstdint>

namespace quillet {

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

Q_SIGNALS:
    // The combination of the id was pressed (once per press; holding it down does not repeat).
    void activated(quint32 id);
};

} // namespace quillet
