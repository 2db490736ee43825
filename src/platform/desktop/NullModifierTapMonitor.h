#pragma once

#include "platform/ModifierTapMonitor.h"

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
