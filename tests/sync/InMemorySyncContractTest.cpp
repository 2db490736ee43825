/*
 * Runs the whole contract suite against the in-memory harness, naming each case after its
 * factory's name.
 */
#include "support/SyncTestDevices.h"

namespace quillet::test {

INSTANTIATE_TEST_SUITE_P(InMemory, SyncBackendContract,
                         ::testing::Values(SyncBackendHarnessFactory{"InMemory", &makeInMemoryHarness}),
                         [](const auto &info) { return info.param.name; });

} // namespace quillet::test
