#pragma once

#include "platform/x11/X11Display.h"
#include "support/X11TestClient.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillet::test {

// Tests that run on Qt's X connection, with a second client standing for the user.
class X11TestFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display) << "needs an X11 session";
        ASSERT_TRUE(user.isConnected());
    }

    std::optional<X11Display> display = X11Display::fromApplication();
    X11TestClient user;
};

} // namespace quillet::test
