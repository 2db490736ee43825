#pragma once

// The contract every sync backend keeps, as the sync engine relies on it. The tests run against
// a harness that stands for one server; a backend joins them with one line in a test file:
//
//   INSTANTIATE_TEST_SUITE_P(Name, SyncBackendContract,
//                            ::testing::Values(SyncBackendHarnessFactory{"Name", &makeHarness}));
//
// and by linking the CMake target quillet_sync_contract.

#include "sync/SyncAccount.h"
#include "sync/SyncBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace quillet::test {

// One device's way to the server: a connection of its own, signed in as the harness's account.
struct SyncTestConnection
{
    std::unique_ptr<SyncAccount> account;
    std::unique_ptr<SyncBackend> backend;
};

class SyncBackendHarness
{
public:
    virtual ~SyncBackendHarness() = default;
    // A new connection to the same server as the same account, as another device would make.
    virtual SyncTestConnection connect() = 0;
    // Writes the record straight into the server's store, past every check a save makes, as a
    // broken or hostile client could; makes the zone when needed.
    virtual void putRawRecord(const SyncRecord &record) = 0;
    // Deletes the zone with its records as the account's owner could from elsewhere; answers
    // false when the harness cannot (the tests that need it are then skipped).
    virtual bool deleteZone(const QString &zoneName)
    {
        Q_UNUSED(zoneName);
        return false;
    }
};

struct SyncBackendHarnessFactory
{
    std::string name;
    // Nothing when the server cannot run here: the tests are then skipped with the reason.
    std::function<std::unique_ptr<SyncBackendHarness>(std::string *whyNot)> make;
};

inline std::string PrintToString(const SyncBackendHarnessFactory &factory)
{
    return factory.name;
}

class SyncBackendContract : public ::testing::TestWithParam<SyncBackendHarnessFactory>
{
protected:
    void SetUp() override
    {
        std::string whyNot;
        harness = GetParam().make(&whyNot);
        if (!harness)
            GTEST_SKIP() << whyNot;
    }

    std::unique_ptr<SyncBackendHarness> harness;
};

} // namespace quillet::test
