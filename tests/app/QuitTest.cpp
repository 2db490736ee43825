// The real executable under Xvfb, with metacity and another application in use, told to end
// while a window of its own is open beside the editor window: the settings window, an alert,
// a file dialog, the Markdown preview or the search panel. SIGTERM, SIGINT, SIGHUP and the end
// of the desktop session each end it within a bounded time, normally, and what the user last
// did is saved.
#include "fakes/TabStoreHarness.h"
#include "model/SessionData.h"
#include "support/AppUnderTest.h"
#include "support/TestSessionManager.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"
#include "support/X11WindowManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <tuple>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

// What is open when the end comes.
enum class Open {
    Settings,
    // An alert: a file tab that cannot be saved.
    Alert,
    // An alert that start-up shows (a folder given to open), before the event loop runs.
    AlertAtLaunch,
    FileDialog,
    Preview,
    SearchPanel,
};

enum class Ending { Sigterm, Sigint, Sighup, SessionEnd };

const char *name(Open open)
{
    switch (open) {
    case Open::Settings:
        return "Settings";
    case Open::Alert:
        return "Alert";
    case Open::AlertAtLaunch:
        return "AlertAtLaunch";
    case Open::FileDialog:
        return "FileDialog";
    case Open::Preview:
        return "Preview";
    case Open::SearchPanel:
        return "SearchPanel";
    }
    return "?";
}

const char *name(Ending ending)
{
    switch (ending) {
    case Ending::Sigterm:
        return "Sigterm";
    case Ending::Sigint:
        return "Sigint";
    case Ending::Sighup:
        return "Sighup";
    case Ending::SessionEnd:
        return "SessionEnd";
    }
    return "?";
}

class QuitTest : public ::testing::TestWithParam<std::tuple<Open, Ending>>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.isReady());
        app.writeSettings(R"({"clipboardEnabled": false})");
        // A Markdown scratch tab, so that the same session can show a preview.
        TabData tab = test::TabStoreHarness::scratchTab(QStringLiteral("hello"), QStringLiteral("hello"));
        tab.language = QStringLiteral("markdown");
        tab.languageLocked = true;
        tab.cursorPosition = 5;
        test::writeFile(app.sessionPath(), SessionData{{tab}, tab.id, std::nullopt}.toJson());

        app.environment.insert(QStringLiteral("SESSION_MANAGER"), manager.address());
        // In the sanitizer build, the web engine's software GL driver leaves allocations that no
        // suppression can name (as in the launch test).
        if (app.environment.contains(QStringLiteral("ASAN_OPTIONS")))
            app.environment.insert(QStringLiteral("ASAN_OPTIONS"), app.environment.value(QStringLiteral("ASAN_OPTIONS"))
                                                                       + QStringLiteral(":detect_leaks=0"));

        ASSERT_TRUE(user.isConnected()) << "needs an X11 session";
        ASSERT_TRUE(manager.isListening());
        ASSERT_TRUE(windowManager.start()) << "metacity did not start";
        ASSERT_TRUE(windowManager.typeIntoOtherApplication("abc"));
    }

    std::uint32_t pid() const { return app.pid(); }

    // Waits as the tests do, serving the session manager meanwhile: Quillet waits for it to
    // answer its registration, and its end of the session is sent through it.
    bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit = 15s)
    {
        return test::waitUntil([&] {
            manager.pump();
            return condition();
        }, limit);
    }

    // The windows of Quillet that the window manager manages: the editor window, and one more
    // while a dialog, the settings window or the search panel is open.
    std::size_t windowCount() const { return test::X11WindowManager::clientsOf(user.connection(), user.root(), pid()).size(); }

    void launch(const QStringList &arguments)
    {
        ASSERT_TRUE(app.start(QStringLiteral(QUILLET_EXECUTABLE), arguments));
        ASSERT_TRUE(waitFor([&] { return manager.hasClient(); })) << "Quillet did not register with the session manager";
    }

    // Clicks into the editor window, so that keys reach the text.
    void takeTheKeyboard()
    {
        ASSERT_TRUE(waitFor([&] { return windowCount() == 1; })) << "no editor window";
        const xcb_window_t window = test::X11WindowManager::clientsOf(user.connection(), user.root(), pid()).front();
        const std::optional<test::X11TestClient::Frame> frame = user.frameOf(window);
        ASSERT_TRUE(frame.has_value());
        user.click(frame->x + frame->width / 2, frame->y + frame->height / 2);
        ASSERT_TRUE(waitFor([&] { return user.hasInputFocus(window); })) << "the editor window took no keys";
    }

    // The tab of the session that holds the typed letters.
    std::optional<TabData> typedTab() const
    {
        const std::optional<SessionData> session = SessionData::fromJson(test::readFile(app.sessionPath()));
        if (!session)
            return std::nullopt;
        for (const TabData &tab : session->tabs) {
            if (tab.content.toString().contains(QStringLiteral("zq")))
                return tab;
        }
        return std::nullopt;
    }

    // Types into the focused tab and waits until a save has the letters; then moves the cursor
    // to the start of the text, which nothing saves but the end.
    void typeAndMoveTheCursor()
    {
        user.tap(XK_z);
        user.tap(XK_q);
        user.sync();
        ASSERT_TRUE(waitFor([&] { return typedTab().has_value(); })) << "the typed keys did not reach the tab";
        ASSERT_NE(typedTab()->cursorPosition, 0);
        user.typeCombination({XK_Control_L}, XK_Home);
    }

    void open(Open open)
    {
        switch (open) {
        case Open::Settings:
            user.typeCombination({XK_Control_L}, XK_comma);
            break;
        case Open::Alert:
            // The file's folder is gone: saving cannot make the file again.
            ASSERT_TRUE(QDir(app.path(QStringLiteral("gone"))).removeRecursively());
            user.typeCombination({XK_Control_L}, XK_s);
            break;
        case Open::AlertAtLaunch:
            break;
        case Open::FileDialog:
            user.typeCombination({XK_Control_L}, XK_o);
            break;
        case Open::Preview:
            user.typeCombination({XK_Control_L, XK_Shift_L}, XK_p);
            break;
        case Open::SearchPanel:
            user.typeCombination({XK_Control_L, XK_Shift_L}, XK_f);
            break;
        }
        user.sync();
        if (open == Open::Preview) {
            // The page's renderer runs in a process of its own, started for the page.
            const auto hasChildProcess = [&] {
                return !test::readFile(QStringLiteral("/proc/%1/task/%1/children").arg(pid())).trimmed().isEmpty();
            };
            ASSERT_TRUE(waitFor(hasChildProcess, 30s)) << "the preview did not start";
        } else {
            ASSERT_TRUE(waitFor([&] { return windowCount() == 2; })) << name(open) << " did not open";
        }
    }

    void end(Ending ending)
    {
        switch (ending) {
        case Ending::Sigterm:
            ::kill(static_cast<pid_t>(pid()), SIGTERM);
            break;
        case Ending::Sigint:
            ::kill(static_cast<pid_t>(pid()), SIGINT);
            break;
        case Ending::Sighup:
            ::kill(static_cast<pid_t>(pid()), SIGHUP);
            break;
        case Ending::SessionEnd:
            manager.requestDie();
            manager.pump();
            break;
        }
    }

    test::AppUnderTest app;
    test::TestSessionManager manager;
    test::X11TestClient user;
    test::X11WindowManager windowManager{user};
};

} // namespace

TEST_P(QuitTest, EndsInBoundedTimeAndSavesWhateverWindowIsOpen)
{
    const auto [opened, ending] = GetParam();
    QStringList arguments;
    if (opened == Open::Alert) {
        QDir().mkpath(app.path(QStringLiteral("gone")));
        const QString file = app.path(QStringLiteral("gone/notes.txt"));
        test::writeFile(file, "first\n");
        arguments << file;
    } else if (opened == Open::AlertAtLaunch) {
        // Quillet refuses to open a folder, with an alert.
        arguments << app.path(QStringLiteral("home"));
    }
    ASSERT_NO_FATAL_FAILURE(launch(arguments));
    if (opened == Open::AlertAtLaunch) {
        ASSERT_TRUE(waitFor([&] { return windowCount() == 2; })) << "no alert at launch";
    } else {
        ASSERT_NO_FATAL_FAILURE(takeTheKeyboard());
        ASSERT_NO_FATAL_FAILURE(typeAndMoveTheCursor());
        ASSERT_NO_FATAL_FAILURE(open(opened));
    }

    end(ending);
    ASSERT_TRUE(waitFor([&] { return app.process.state() == QProcess::NotRunning; }, 10s)) << "Quillet is still running";
    EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process.exitCode(), 0);
    if (opened == Open::AlertAtLaunch) {
        const std::optional<SessionData> session = SessionData::fromJson(test::readFile(app.sessionPath()));
        ASSERT_TRUE(session.has_value());
        ASSERT_EQ(session->tabs.size(), 1);
        EXPECT_EQ(session->tabs.first().content.toString(), QStringLiteral("hello"));
        return;
    }
    const std::optional<TabData> tab = typedTab();
    ASSERT_TRUE(tab.has_value()) << "the typed text was lost";
    EXPECT_EQ(tab->cursorPosition, 0) << "the end did not save";
}

INSTANTIATE_TEST_SUITE_P(
    EveryWindowAndEnding, QuitTest,
    ::testing::Combine(::testing::Values(Open::Settings, Open::Alert, Open::AlertAtLaunch, Open::FileDialog, Open::Preview,
                                         Open::SearchPanel),
                       ::testing::Values(Ending::Sigterm, Ending::Sigint, Ending::Sighup, Ending::SessionEnd)),
    [](const ::testing::TestParamInfo<std::tuple<Open, Ending>> &info) {
        return std::string(name(std::get<0>(info.param))) + name(std::get<1>(info.param));
    });
