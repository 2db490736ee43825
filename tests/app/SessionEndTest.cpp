// The real executable on an X server of its own, with what the user typed last still unsaved
// (within the session's save delay) when the desktop session ends: the session manager asks
// it to save before logging out, or the X server goes away under it.
#include "fakes/SessionFiles.h"
#include "model/SessionData.h"
#include "support/TestSessionManager.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

// Long enough for the typed keys to reach the application, well short of its save delay.
constexpr auto kTyped = 600ms;

class SessionEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char *folder : {"data/Quillet", "config/Quillet", "run", "home"})
            QDir(dir.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        test::writeFile(dir.filePath(QStringLiteral("config/Quillet/defaults.json")), R"({"clipboardEnabled": false})");

        test::writeFile(sessionPath(), test::oneTabSession(QStringLiteral("hello")));

        // An X server of the test's own, which it may take away.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp")});
        ASSERT_TRUE(server.waitForStarted()) << "Xvfb is needed";
        ASSERT_TRUE(test::waitUntil([&] { return server.canReadLine(); }, 10s));
        display = u':' + QString::fromLatin1(server.readLine().trimmed());
        qputenv("DISPLAY", display.toLocal8Bit());
        user.emplace();
        ASSERT_TRUE(user->isConnected());
    }

    void TearDown() override
    {
        for (QProcess *process : {&app, &server}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QString sessionPath() const { return dir.filePath(QStringLiteral("data/Quillet/session.json")); }

    // Starts Quillet on the test's display and waits for its window, serving the session
    // manager meanwhile: the application waits for it to answer its registration.
    void launch(test::TestSessionManager *manager = nullptr)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
        environment.remove(QStringLiteral("SESSION_MANAGER"));
        if (manager)
            environment.insert(QStringLiteral("SESSION_MANAGER"), manager->address());
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(QUILLET_EXECUTABLE), {});
        ASSERT_TRUE(app.waitForStarted());
        const auto windowShown = [&] {
            if (manager)
                manager->pump();
            return user->viewableWindowOf(static_cast<std::uint32_t>(app.processId())).has_value();
        };
        ASSERT_TRUE(test::waitUntil(windowShown, 10s));
        // The window maps before it has painted and taken the keyboard; keys typed before then
        // are lost, which a busy machine makes likely.
        const auto window = user->viewableWindowOf(static_cast<std::uint32_t>(app.processId()));
        ASSERT_TRUE(window.has_value());
        ASSERT_TRUE(test::waitUntil([&] {
            if (manager)
                manager->pump();
            return user->hasInputFocus(window->window);
        })) << "the window did not take the keyboard";
        test::waitUntil([&] { return !windowShown(); }, 500ms);
    }

    // Types at the end of "hello"; answers the text the session should then hold.
    std::string typeMore()
    {
        for (const char c : {'z', 'q'})
            user->tap(static_cast<xcb_keysym_t>(c));
        user->sync();
        test::processEventsFor(kTyped);
        return "hellozq";
    }

    std::string savedText() const
    {
        const std::optional<SessionData> session = SessionData::fromJson(test::readFile(sessionPath()));
        return session && !session->tabs.isEmpty() ? session->tabs.first().content.toString().toStdString() : std::string();
    }

    QTemporaryDir dir;
    QProcess server;
    QString display;
    std::optional<test::X11TestClient> user;
    QProcess app;
};

} // namespace

TEST_F(SessionEndTest, TheLastTextIsSavedWhenTheXServerGoesAway)
{
    launch();
    const std::string typed = typeMore();
    ASSERT_EQ(savedText(), "hello") << "written by the save delay: the test would show nothing";

    server.kill();
    ASSERT_TRUE(quillet::test::waitForFinished(server, std::chrono::seconds(10)));
    ASSERT_TRUE(quillet::test::waitForFinished(app, std::chrono::seconds(10))) << "Quillet outlived its display";
    EXPECT_EQ(savedText(), typed);
}

TEST_F(SessionEndTest, TheLastTextIsSavedWhenTheSessionManagerAsksBeforeALogout)
{
    test::TestSessionManager manager;
    ASSERT_TRUE(manager.isListening());
    launch(&manager);
    ASSERT_TRUE(test::waitUntil([&] { manager.pump(); return manager.hasClient(); }, 10s))
        << "Quillet did not register with the session manager";
    const std::string typed = typeMore();
    ASSERT_EQ(savedText(), "hello") << "written by the save delay: the test would show nothing";

    manager.requestShutdownSave();
    ASSERT_TRUE(test::waitUntil([&] { manager.pump(); return manager.saveAnswered(); }, 10s));
    EXPECT_TRUE(manager.saveSucceeded());
    EXPECT_EQ(savedText(), typed) << "saved before answering, while the X server still runs";
    EXPECT_EQ(app.state(), QProcess::Running) << "the user may still cancel the logout";
}
