// The real executable under Xvfb with metacity, on a session bus of the test's own where a
// stand-in for the desktop's settings portal runs: with the appearance "System", switching the
// desktop between light and dark while Quillet runs turns its window dark and light again, and
// a file dialog opened after the switch is dark too.
#include "support/AppUnderTest.h"
#include "support/FakeSettingsPortal.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"
#include "support/X11WindowManager.h"

#include <QColor>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <optional>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

class LiveAppearanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.isReady());
        app.writeSettings(R"({"clipboardEnabled": false, "appearanceOverride": "system"})");
        ASSERT_TRUE(bus.start()) << "dbus-daemon did not start";
        app.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        ASSERT_TRUE(user.isConnected()) << "needs an X11 session";
        ASSERT_TRUE(windowManager.start()) << "metacity did not start";
        ASSERT_TRUE(windowManager.typeIntoOtherApplication("abc"));
    }

    bool startPortal(uint colorScheme)
    {
        portal.emplace(bus.address(), colorScheme);
        return portal->startAndWait();
    }

    std::vector<xcb_window_t> windows() const
    {
        return test::X11WindowManager::clientsOf(user.connection(), user.root(), app.pid());
    }

    // Whether the screen shows the window's colour at the point (relative to the window) dark.
    std::optional<bool> isDarkAt(xcb_window_t window, int fromLeft, int fromBottom)
    {
        const std::optional<test::X11TestClient::Frame> frame = user.frameOf(window);
        if (!frame)
            return std::nullopt;
        const std::optional<std::uint32_t> pixel = user.pixelAt(frame->x + fromLeft, frame->y + frame->height - fromBottom);
        if (!pixel)
            return std::nullopt;
        return QColor::fromRgb(*pixel).lightness() < 128;
    }

    test::AppUnderTest app;
    test::PrivateSessionBus bus;
    std::optional<test::FakeSettingsPortal> portal;
    test::X11TestClient user;
    test::X11WindowManager windowManager{user};
};

} // namespace

TEST_F(LiveAppearanceTest, TheWindowAndLaterFileDialogsFollowTheDesktopsSwitch)
{
    // The desktop starts light.
    ASSERT_TRUE(startPortal(2));
    ASSERT_TRUE(app.start(QStringLiteral(QUILLET_EXECUTABLE), {}));
    ASSERT_TRUE(test::waitUntil([&] { return windows().size() == 1; })) << "no editor window";
    const xcb_window_t editor = windows().front();
    // Below the text, in the editor's own background.
    const auto editorIsDark = [&] { return isDarkAt(editor, user.frameOf(editor)->width / 2, 20); };
    ASSERT_TRUE(test::waitUntil([&] { return editorIsDark() == false; })) << "the window is not light at first";

    portal->announce(1);
    EXPECT_TRUE(test::waitUntil([&] { return editorIsDark() == true; })) << "the window did not turn dark";

    const std::optional<test::X11TestClient::Frame> frame = user.frameOf(editor);
    ASSERT_TRUE(frame.has_value());
    user.click(frame->x + frame->width / 2, frame->y + frame->height / 2);
    ASSERT_TRUE(test::waitUntil([&] { return user.hasInputFocus(editor); })) << "the editor window took no keys";
    user.typeCombination({XK_Control_L}, XK_o);
    ASSERT_TRUE(test::waitUntil([&] { return windows().size() == 2; })) << "no file dialog";
    const std::vector<xcb_window_t> shown = windows();
    const xcb_window_t dialog = shown[0] == editor ? shown[1] : shown[0];
    // Its margin, below its buttons.
    EXPECT_TRUE(test::waitUntil([&] { return isDarkAt(dialog, 3, 3) == true; })) << "the file dialog is light";

    portal->announce(2);
    EXPECT_TRUE(test::waitUntil([&] { return editorIsDark() == false; })) << "the window did not turn light again";
    EXPECT_TRUE(test::waitUntil([&] { return isDarkAt(dialog, 3, 3) == false; })) << "the open dialog stayed dark";
}

// Started at login before the desktop's settings portal: the window opens in the palette's
// colours and turns dark when a dark desktop's portal comes up.
TEST_F(LiveAppearanceTest, AWindowOpenedBeforeThePortalTurnsDarkWhenItComesUp)
{
    ASSERT_TRUE(app.start(QStringLiteral(QUILLET_EXECUTABLE), {}));
    ASSERT_TRUE(test::waitUntil([&] { return windows().size() == 1; })) << "no editor window";
    const xcb_window_t editor = windows().front();
    const auto editorIsDark = [&] { return isDarkAt(editor, user.frameOf(editor)->width / 2, 20); };
    ASSERT_TRUE(test::waitUntil([&] { return editorIsDark() == false; })) << "the window is not light at first";

    ASSERT_TRUE(startPortal(1));
    EXPECT_TRUE(test::waitUntil([&] { return editorIsDark() == true; })) << "the window stayed light";
}
