// The real executable in a headless Wayland desktop (sway, through scripts/sway-test-session.sh),
// with what the user typed last still unsaved (within the session's save delay) when the
// compositor goes away under it, as when it crashes or a session without a session manager
// ends. The test itself is no Wayland client of that compositor (its Qt runs offscreen), so it
// outlives it.
#include "fakes/SessionFiles.h"
#include "model/SessionData.h"
#include "support/PrivateSessionBus.h"
#include "support/SwayTree.h"
#include "support/TestSupport.h"
#include "support/WaylandKeyboard.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

class SessionEndWaylandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "runs under scripts/sway-test-session.sh";
        // Plugged in before Quillet starts, which takes the seat's keyboard as it finds it.
        ASSERT_TRUE(keyboard.isConnected()) << "the compositor offers no virtual keyboard";
        ASSERT_TRUE(dir.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        ASSERT_TRUE(test::makeTemporaryHome(dir.path(), environment));
        QDir(dir.path()).mkpath(QStringLiteral("data/Quillet"));
        QDir(dir.path()).mkpath(QStringLiteral("config/Quillet"));
        test::writeFile(dir.filePath(QStringLiteral("config/Quillet/defaults.json")), R"({"clipboardEnabled": false})");

        test::writeFile(sessionPath(), test::oneTabSession(QStringLiteral("hello")));

        // A bus of its own, so that it starts none of the machine's services.
        ASSERT_TRUE(bus.start()) << "dbus-daemon did not start";
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(QUILLET_EXECUTABLE), {});
        ASSERT_TRUE(app.waitForStarted());
        // The window has the keyboard when the compositor says so and Quillet has taken it in:
        // keys typed before then are lost.
        ASSERT_TRUE(test::waitUntil([&] { return !focusedTitle().isEmpty(); }, 20s)) << "Quillet's window never had the focus";
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    }

    QString sessionPath() const { return dir.filePath(QStringLiteral("data/Quillet/session.json")); }

    QString focusedTitle() const { return test::focusedWindowTitle(app.processId()); }

    QString savedText() const
    {
        const std::optional<SessionData> session = SessionData::fromJson(test::readFile(sessionPath()));
        return session && !session->tabs.isEmpty() ? session->tabs.first().content.toString() : QString();
    }

    // The compositor's process, from its IPC socket's name (sway-ipc.UID.PID.sock).
    static pid_t compositor()
    {
        const QString socket = QFileInfo(qEnvironmentVariable("SWAYSOCK")).fileName();
        return static_cast<pid_t>(socket.section(u'.', -2, -2).toInt());
    }

    test::WaylandKeyboard keyboard;
    QTemporaryDir dir;
    test::PrivateSessionBus bus;
    QProcess app;
};

} // namespace

TEST_F(SessionEndWaylandTest, TheLastTextIsSavedWhenTheCompositorGoesAway)
{
    // The window's title is the tab's first line: it shows what has reached the text.
    const auto shownText = [&] { return focusedTitle().section(QStringLiteral(" \u2014 "), 0, 0); };
    // Keys typed before Quillet has taken the keyboard in are lost: one letter at a time until
    // one has arrived.
    bool arrived = false;
    for (int attempt = 0; attempt < 20 && !arrived; ++attempt) {
        keyboard.type(QStringLiteral("z"));
        arrived = test::waitUntil([&] { return shownText() != QLatin1String("hello"); }, 1s);
    }
    ASSERT_TRUE(arrived) << "no key reached the window";
    // Then letters until one has reached the text and has not been saved yet: the compositor
    // goes within the save delay.
    QString typed = shownText();
    for (const char letter : {'q', 'x', 'w', 'v', 'k'}) {
        typed += QLatin1Char(letter);
        keyboard.type(QString(QLatin1Char(letter)));
        ASSERT_TRUE(test::waitUntil([&] { return shownText() == typed; })) << qPrintable(shownText());
        if (savedText() != typed)
            break;
    }
    ASSERT_NE(savedText(), typed) << "every letter was saved within the save delay: the test would show nothing";

    ASSERT_GT(compositor(), 0) << qPrintable(qEnvironmentVariable("SWAYSOCK"));
    ASSERT_EQ(::kill(compositor(), SIGKILL), 0);
    ASSERT_TRUE(test::waitForFinished(app, 30s)) << "Quillet outlived its compositor";
    EXPECT_EQ(savedText().toStdString(), typed.toStdString());
}
