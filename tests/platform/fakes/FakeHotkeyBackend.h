#pragma once

#include "platform/desktop/GlobalHotkeyBackend.h"

#include <QSet>

#include <map>

namespace quillet::test {

// Global hotkeys in memory: records what is registered, refuses combinations marked as taken,
// and presses a registered combination on request.
class FakeHotkeyBackend final : public GlobalHotkeyBackend
{
public:
    struct Combination
    {
        std::uint16_t keyCode;
        std::uint64_t modifiers;
        bool operator==(const Combination &) const = default;
    };

    bool registerHotkey(quint32 id, std::uint16_t keyCode, std::uint64_t modifiers) override
    {
        ++registerCalls;
        registered.erase(id);
        for (const Combination &combination : taken) {
            if (combination == Combination{keyCode, modifiers})
                return false;
        }
        registered[id] = {keyCode, modifiers};
        return true;
    }
    void unregisterHotkey(quint32 id) override
    {
        ++unregisterCalls;
        registered.erase(id);
    }

    // Presses the combination as the window system would: only a registered one is reported.
    void press(std::uint16_t keyCode, std::uint64_t modifiers)
    {
        for (const auto &[id, combination] : registered) {
            if (combination == Combination{keyCode, modifiers}) {
                Q_EMIT activated(id);
                return;
            }
        }
    }

    std::map<quint32, Combination> registered;
    QList<Combination> taken;
    int registerCalls = 0;
    int unregisterCalls = 0;
};

} // namespace quillet::test
