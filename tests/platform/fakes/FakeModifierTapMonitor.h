#pragma once

#include "platform/desktop/ModifierTapMonitor.h"

namespace quillet::test {

// Modifier presses on request, as long as the monitor is enabled.
class FakeModifierTapMonitor final : public ModifierTapMonitor
{
public:
    bool setEnabled(bool enabled) override
    {
        m_enabled = enabled;
        return m_enabled;
    }
    bool isEnabled() const override { return m_enabled; }

    void pressModifier(quint16 keyCode, quint64 modifierFlags)
    {
        if (m_enabled)
            Q_EMIT modifierPressed(keyCode, modifierFlags);
    }
    void pressOtherKey()
    {
        if (m_enabled)
            Q_EMIT otherKeyPressed();
    }

private:
    bool m_enabled = false;
};

} // namespace quillet::test
