#pragma once

#include "platform/session/LoginItem.h"

namespace quillet::test {

// Records what the settings store asks of the login item, and can fail on demand.
class FakeLoginItem final : public LoginItem
{
public:
    Status status() const override { return currentStatus; }
    bool registerItem(QString *error) override
    {
        ++registerCalls;
        if (fail) {
            *error = QStringLiteral("denied");
            return false;
        }
        currentStatus = Status::Enabled;
        return true;
    }
    bool unregisterItem(QString *error) override
    {
        ++unregisterCalls;
        if (fail) {
            *error = QStringLiteral("denied");
            return false;
        }
        currentStatus = Status::NotRegistered;
        return true;
    }

    Status currentStatus = Status::NotRegistered;
    bool fail = false;
    int registerCalls = 0;
    int unregisterCalls = 0;
};

} // namespace quillet::test
