// Two real Quillet processes, each with folders of its own, sync through one database: the
// application builds its sync over the service "quillet" by itself, and a tab made by the first
// reaches the session of the second.
#include "postgres/PostgresTestCluster.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using namespace quillet::test;

namespace {

// Starts the Quillet executable twice against one PostgreSQL test cluster and follows a tab in
// each direction. Device gives a process its own folders and ends it on destruction. The test
// watches from outside, through the records table and the session.json each process saves. It
// polls both, because the processes work at their own pace.
class Device
{
public:
    Device()
    {
        environment = QProcessEnvironment::systemEnvironment();
        for (const char *folder : {"data", "config", "home", "run"}) {
            QDir(dir.path()).mkpath(QString::fromLatin1(folder));
            // The XDG specification wants the runtime directory open to its owner alone, so "run"
            // needs these permissions.
            QFile::setPermissions(dir.filePath(QString::fromLatin1(folder)),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
    }

    ~Device()
    {
        // The process has to end here, before the member dir is destroyed and removes the folders
        // it writes to. SIGTERM lets it quit by itself; after 10 s it is killed.
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGTERM);
            if (!process.waitForFinished(10000))
                process.kill();
        }
    }

    bool start()
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(QUILLET_EXECUTABLE), {});
        // True once the program runs, which says nothing yet about its sync; the test has to poll
        // for that.
        return process.waitForStarted();
    }

    QByteArray session() const { return readFile(dir.filePath(QStringLiteral("data/Quillet/session.json"))); }

    QTemporaryDir dir;
    QProcessEnvironment environment;
    QProcess process;
};

} // namespace

TEST(PostgresAppSyncTest, aTabOfOneRunningQuilletReachesAnother)
{
    if (!PostgresTestCluster::isAvailable())
        GTEST_SKIP() << PostgresTestCluster::kUnavailable;
    PostgresTestCluster cluster;
    const auto recordNames = [&] {
        QStringList names;
        // to_regclass gives NULL for a table that does not exist, so polling before the table is
        // made yields an empty list instead of a failed query.
        if (!cluster.admin("SELECT to_regclass('records') IS NOT NULL").boolean(0, 0))
            return names;
        const quillet::PostgresResult rows = cluster.admin("SELECT name FROM records WHERE type = 'ScratchTab' AND NOT deleted");
        for (int row = 0; row < rows.rowCount(); ++row)
            names.append(rows.text(row, 0));
        return names;
    };

    Device first;
    ASSERT_TRUE(first.start());
    // Its first tab goes up as soon as it has connected.
    ASSERT_TRUE(waitUntil([&] { return !recordNames().isEmpty(); }, std::chrono::seconds(30)));
    // Read before the second process starts, so this name can only come from the first.
    const QString firstTab = recordNames().front();

    Device second;
    ASSERT_TRUE(second.start());
    EXPECT_TRUE(waitUntil([&] { return second.session().contains(firstTab.toUtf8()); }, std::chrono::seconds(30)));
    // And the second one's own first tab reaches the first.
    EXPECT_TRUE(waitUntil([&] { return recordNames().size() == 2; }, std::chrono::seconds(30)));
    const QStringList names = recordNames();
    // The query has no ORDER BY, so either name may come first: if firstTab is at 0 the other is
    // at 1, otherwise it is at 0.
    const QString secondTab = names.at(names.at(0) == firstTab ? 1 : 0);
    EXPECT_TRUE(waitUntil([&] { return first.session().contains(secondTab.toUtf8()); }, std::chrono::seconds(30)));
}
