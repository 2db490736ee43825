#pragma once

#include "platform/desktop/GlobalHotkeyBackend.h"

namespace quillet {

// Global shortcuts where the window system offers none to us (Wayland): nothing registers.
class NullHotkeyBackend final : public GlobalHotkeyBackend
{
public:
    using GlobalHotkeyBackend::GlobalHotkeyBackend;

    bool registerHotkey(quint32, std::uint16_t, std::uint64_t) override { return false; }
    void unregisterHotkey(quint32) override {}
    HotkeyBinding binding(quint32) const override { return {HotkeyBinding::State::NoShortcuts}; }
};

} // namespace quillet
