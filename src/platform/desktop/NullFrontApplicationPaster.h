#pragma once

#include "platform/desktop/FrontApplicationPaster.h"

namespace quillet {

// Where no application may type into another (Wayland, offscreen): pasting is left to the user.
class NullFrontApplicationPaster final : public FrontApplicationPaster
{
public:
    bool canPaste() const override { return false; }
    void paste(const std::function<void()> &) override {}
};

} // namespace quillet
