#pragma once

#include "fakes/FakeCloudSync.h"
#include "fakes/FakeLoginItem.h"
#include "model/SettingsStore.h"
#include "platform/core/NotificationCenter.h"
#include "platform/preferences/UserDefaults.h"

namespace quillet::test {

// A settings store over preferences in memory, with its own notification centre and fakes of
// the login item and cloud sync. It starts with every setting at its default.
struct SettingsWithFakes
{
    MemoryUserDefaults defaults;
    FakeLoginItem loginItem;
    NotificationCenter notifications;
    FakeCloudSync cloudSync;
    SettingsStore store{{defaults, loginItem, notifications, cloudSync}};
};

} // namespace quillet::test
