#pragma once

#include "platform/desktop/GlobalHotkeyBackend.h"

#include <QSet>

#include <map>

namespace quillet::test {

// Global hotkeys in memory: records what is registered, refuses combinations marked as taken
// (or everything, as a desktop without global shortcuts), presses a registered combination on
// request, and answers for a registration later as a desktop's shortcut portal does.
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
        refused.remove(id);
        if (noGlobalShortcuts)
            return false;
        for (const Combination &combination : taken) {
            if (combination == Combination{keyCode, modifiers}) {
                refused.insert(id);
                return false;
            }
        }
        registered[id] = {keyCode, modifiers};
        return true;
    }
    void unregisterHotkey(quint32 id) override
    {
        ++unregisterCalls;
        registered.erase(id);
        refused.remove(id);
    }
    HotkeyBinding binding(quint32 id) const override
    {
        if (noGlobalShortcuts)
            return {HotkeyBinding::State::NoShortcuts};
        if (registered.contains(id)) {
            const auto answer = answers.find(id);
            return answer == answers.end() ? HotkeyBinding{HotkeyBinding::State::Active} : answer->second;
        }
        return {refused.contains(id) ? HotkeyBinding::State::Taken : HotkeyBinding::State::None};
    }

    // The desktop's answer for the id, from now on while it is registered.
    void answer(quint32 id, const HotkeyBinding &binding)
    {
        answers[id] = binding;
        Q_EMIT bindingChanged(id);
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
    QSet<quint32> refused;
    std::map<quint32, HotkeyBinding> answers;
    bool noGlobalShortcuts = false;
    int registerCalls = 0;
    int unregisterCalls = 0;
};

} // namespace quillet::test
