/*
 * Runs startupIdTime() over a table of startup ids: the time is the decimal number that ends the
 * id after "_TIME", up to 4294967295, and a time of 0 differs from no time at all.
 */
#include "platform/x11/WindowActivation.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(WindowActivation, AStartupIdsTimeIsItsTrailingTimeStamp)
{
    const struct
    {
        const char *id;
        std::optional<std::uint32_t> time;
    } cases[] = {
        {"gnome-shell/Quillet/2345-0-host_TIME8432112", 8432112u},
        {"kwin-1234-5-host-quillet-1_TIME4294967295", 4294967295u},
        {"_TIME0", 0u},
        {"xdg-launch/quillet-4711", std::nullopt},
        {"launcher_TIME", std::nullopt},
        {"launcher_TIME12a", std::nullopt},
        {"launcher_TIME-5", std::nullopt},
        {"launcher_TIME4294967296", std::nullopt}, // past the 32 bits of an X time
        {"", std::nullopt},
    };
    // Prints the id on a mismatch, as the rows carry no names.
    for (const auto &c : cases)
        EXPECT_EQ(WindowActivation::startupIdTime(c.id), c.time) << c.id;
}
