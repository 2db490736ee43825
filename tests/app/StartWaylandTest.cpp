// The real executable on a headless Wayland desktop (sway, through
// scripts/sway-test-session.sh) without a tray, in a temporary home and on a session bus of its
// own: what it says as it starts, takes a later launch's request and quits.
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

using namespace std::chrono_literals;

class StartWaylandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) << "runs under scripts/sway-test-session.sh";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(quillet::test::makeTemporaryHome(dir.path(), environment));
        ASSERT_TRUE(bus.start());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    }

    void TearDown() override
    {
        if (quillet.state() != QProcess::NotRunning) {
            quillet.kill();
            quillet.waitForFinished();
        }
    }

    void start(QProcess &process, const QStringList &arguments)
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUILLET_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    quillet::test::PrivateSessionBus bus;
    QProcess quillet;
};

} // namespace

// Where the desktop has no tray, the tray item stays unseen without a word of Qt's X11 tray.
TEST_F(StartWaylandTest, StartsTakesARequestAndQuitsWithoutMisleadingLines)
{
    start(quillet, {});
    // A launch before the socket is there would start a second editor.
    ASSERT_TRUE(quillet::test::waitUntil([&] { return QFile::exists(dir.filePath(QStringLiteral("run/quillet.socket"))); }, 30s))
        << "no socket";
    // Answered once the editor is up.
    QByteArray toggleErrors;
    ASSERT_TRUE(quillet::test::waitUntil(
        [&] {
            QProcess toggle;
            start(toggle, {QStringLiteral("--toggle")});
            if (!quillet::test::waitForFinished(toggle, 10s) || toggle.exitCode() != 0)
                return false;
            toggleErrors = toggle.readAllStandardError();
            return true;
        },
        60s))
        << "the running editor takes no requests";
    ::kill(static_cast<pid_t>(quillet.processId()), SIGTERM);
    ASSERT_TRUE(quillet::test::waitForFinished(quillet, 10s));
    EXPECT_EQ(quillet.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillet.exitCode(), 0);

    const QByteArray errors = quillet.readAllStandardError();
    EXPECT_FALSE(errors.contains("No such signal")) << errors.toStdString();
    EXPECT_FALSE(toggleErrors.contains("QEventLoop")) << toggleErrors.toStdString();
}
