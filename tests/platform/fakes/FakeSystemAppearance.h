#pragma once

#include "platform/portal/SystemAppearance.h"

namespace quillet::test {

// The desktop's dark or light preference, changed on request.
class FakeSystemAppearance final : public SystemAppearance
{
public:
    bool prefersDark() const override { return m_dark; }

    void setPrefersDark(bool dark)
    {
        m_dark = dark;
        Q_EMIT changed();
    }

private:
    bool m_dark = false;
};

} // namespace quillet::test
