#pragma once

#include "fakes/FakeCloudSync.h"
#include "fakes/FakeLoginItem.h"
#include "model/SettingsStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace quillet::test {

// A settings store of its own over in-memory preferences, so editor tests can switch
// settings without touching the shared store.
struct TestSettings
{
    MemoryUserDefaults defaults;
    FakeLoginItem loginItem;
    NotificationCenter notifications;
    FakeCloudSync cloudSync;
    SettingsStore store{{defaults, loginItem, notifications, cloudSync}};
};

} // namespace quillet::test
