// Quitting the real application while its sync waits for a server that never answers: the
// application ends at once instead of waiting for the server, and its tabs are saved.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>

using namespace quillet::test;

// Points the Quillet executable at a local TCP listener that accepts no login, sends it SIGTERM in
// the middle of connecting, and measures how long it takes to end. The order matters: the
// listener's port goes into the service file, which must exist before the process starts, and the
// signal waits until the connection has arrived.
TEST(PostgresQuitTest, quittingDoesNotWaitForASyncServerThatNeverAnswers)
{
    // The system completes the TCP handshake for a listening socket, so the client connects and
    // then waits for a reply to its first message that nobody writes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *folder : {"data", "config", "home", "run"}) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(dir.filePath(QString::fromLatin1(folder)),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    const QString serviceFile = dir.filePath(QStringLiteral("pg_service.conf"));
    // listen() was given no port and took a free one, so the entry can be written only now; port
    // 40123 would give "port=40123".
    writeFile(serviceFile,
              QStringLiteral("[quillet]\nhost=127.0.0.1\nport=%1\ndbname=notes\nuser=me\n").arg(silent.serverPort()).toUtf8());
    environment.insert(QStringLiteral("PGSERVICEFILE"), serviceFile);
    // libpq also looks for a pg_service.conf in this directory, so the machine's own is kept out
    // of the test.
    environment.insert(QStringLiteral("PGSYSCONFDIR"), dir.path());

    QProcess quillet;
    quillet.setProcessEnvironment(environment);
    quillet.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quillet.start(QStringLiteral(QUILLET_EXECUTABLE), {});
    ASSERT_TRUE(quillet.waitForStarted());
    // Sync is connecting: the server has the connection and says nothing.
    ASSERT_TRUE(waitUntil([&] { return silent.hasPendingConnections(); }, std::chrono::seconds(30)));

    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(quillet.processId()), SIGTERM);
    // Waits far longer than the limit below, so that a slow quit is reported with its measured
    // time.
    ASSERT_TRUE(quillet.waitForFinished(30000));
    EXPECT_LT(clock.elapsed(), scaled(std::chrono::milliseconds(3000)).count());
    // A process that SIGTERM itself ended would count as CrashExit; NormalExit shows that the
    // application handled the signal and returned.
    EXPECT_EQ(quillet.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quillet.exitCode(), 0);
    // The folder was new, so the file can only come from this run.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("data/Quillet/session.json"))));
}
