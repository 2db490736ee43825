#pragma once

#include "platform/desktop/ModifierTapMonitor.h"

namespace quillet {

// Modifier taps where the window system does not show other applications' keys: never listens.
class NullModifierTapMonitor final : public ModifierTapMonitor
{
public:
    using ModifierTapMonitor::ModifierTapMonitor;

    bool setEnabled(bool) override { return false; }
    bool isEnabled() const override { return false; }
};

} // namespace quillet
