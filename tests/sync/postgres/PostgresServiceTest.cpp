// Finding the service "quillet" as libpq does, and the options Quillet adds to it.
#include "support/TestSupport.h"
#include "sync/postgres/PostgresConnection.h"
#include "sync/postgres/PostgresService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <unistd.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Each test gets its own fixture object, and so its own temporary folder. The home and system
// folders are built inside it, which keeps the real service files of the machine out of the
// results.
class PostgresServiceTest : public ::testing::Test
{
protected:
    // Null and empty contents differ here: null writes no file, while "" would still write an
    // empty one. Calling this twice in a test reuses the same two folders, so a file from an
    // earlier call stays until it is removed.
    PostgresService::Environment environment(const QByteArray &userFile, const QByteArray &systemFile = {})
    {
        PostgresService::Environment result;
        result.homeFolder = folder.path() + QStringLiteral("/home");
        result.systemFolder = folder.path() + QStringLiteral("/etc");
        QDir().mkpath(result.homeFolder);
        QDir().mkpath(result.systemFolder);
        if (!userFile.isNull())
            writeFile(result.homeFolder + QStringLiteral("/.pg_service.conf"), userFile);
        if (!systemFile.isNull())
            writeFile(result.systemFolder + QStringLiteral("/pg_service.conf"), systemFile);
        return result;
    }

    QTemporaryDir folder;
};

TEST_F(PostgresServiceTest, theEntryIsFoundWhereLibpqLooks)
{
    struct Case
    {
        const char *label;
        QByteArray userFile;   // null: no file
        QByteArray systemFile; // null: no file
        bool serviceFileVariable = false; // the user file is named by PGSERVICEFILE instead
        // Three outcomes are told apart: nullopt means no entry is found, an empty string means an
        // entry without a dbname, and text is the name expected after trimming.
        std::optional<QString> dbname;    // nullopt: not signed in
    };
    // In the row where the section ends, [quillet] holds only user=me and dbname=old belongs to
    // [quillet-old]. The entry is therefore found, but its dbname is empty rather than "old".
    const Case cases[] = {
        {"no files", {}, {}, false, std::nullopt},
        {"only other services", "[work]\ndbname=work\n", "[other]\ndbname=x\n", false, std::nullopt},
        {"the user's file", "# mine\n\n[quillet]\n  dbname = notes  \nuser=me\n", {}, false, QStringLiteral("notes")},
        {"the user's file named by the variable", "[quillet]\ndbname=named\n", {}, true, QStringLiteral("named")},
        {"the system's file when the user's has none", "[work]\ndbname=work\n", "[quillet]\ndbname=shared\n", false,
         QStringLiteral("shared")},
        {"the user's entry before the system's", "[quillet]\ndbname=mine\n", "[quillet]\ndbname=shared\n", false,
         QStringLiteral("mine")},
        {"the section ends at the next one", "[quillet]\nuser=me\n[quillet-old]\ndbname=old\n", {}, false, QString()},
        {"a name that only starts the same", "[quillet2]\ndbname=other\n", {}, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // When the variable names the file, the home folder gets none, so an entry can only have
        // come from the named file.
        PostgresService::Environment env = environment(c.serviceFileVariable ? QByteArray() : c.userFile, c.systemFile);
        if (c.serviceFileVariable) {
            env.serviceFile = folder.path() + QStringLiteral("/elsewhere.conf");
            writeFile(env.serviceFile, c.userFile);
        }
        const auto service = PostgresService::find(env);
        // This has to stop the test on a mismatch, because the dereference of c.dbname below
        // relies on both being set together.
        ASSERT_EQ(service.has_value(), c.dbname.has_value());
        if (service) {
            EXPECT_EQ(service->settings().value(QStringLiteral("dbname")), *c.dbname);
        }
        // The rows share both folders. Without this, the [quillet] entry of one row would still be
        // there for a later row that expects none. Removing a file that was not written just
        // returns false.
        QFile::remove(env.homeFolder + QStringLiteral("/.pg_service.conf"));
        QFile::remove(env.systemFolder + QStringLiteral("/pg_service.conf"));
    }
}

TEST_F(PostgresServiceTest, aRemoteServerIsReachedOnlyOverVerifiedSsl)
{
    // What libpq resolved for the connection being started decides, whatever file gave it.
    struct Case
    {
        const char *label;
        PostgresConnection::Settings resolved;
        const char *addedSslMode; // nullptr: none added
        // Only the "allow" row overrides this. It shows that the resolved mode is compared with
        // the default in force, not with the fixed word "prefer".
        QByteArray libpqDefault = "prefer"; // $PGSSLMODE can make it another
    };
    const Case cases[] = {
        {"the default Unix socket", {{"dbname", "notes"}, {"sslmode", "prefer"}}, nullptr},
        {"a socket folder", {{"host", "/run/postgresql"}, {"sslmode", "prefer"}}, nullptr},
        {"an abstract socket", {{"host", "@pg"}, {"sslmode", "prefer"}}, nullptr},
        {"localhost", {{"host", "localhost"}, {"sslmode", "prefer"}}, nullptr},
        {"the IPv4 loopback", {{"host", "127.0.0.1"}, {"sslmode", "prefer"}}, nullptr},
        {"the IPv6 loopback", {{"host", "::1"}, {"sslmode", "prefer"}}, nullptr},
        {"a remote host", {{"host", "db.example.org"}, {"sslmode", "prefer"}}, "verify-full"},
        {"a remote address", {{"host", "192.0.2.7"}, {"sslmode", "prefer"}}, "verify-full"},
        {"a remote hostaddr beside a local-looking host",
         {{"host", "localhost"}, {"hostaddr", "192.0.2.7"}, {"sslmode", "prefer"}}, "verify-full"},
        {"a loopback hostaddr beside a remote-looking host",
         {{"host", "db.example.org"}, {"hostaddr", "127.0.0.1"}, {"sslmode", "prefer"}}, nullptr},
        {"one remote host among several", {{"host", "localhost,db.example.org"}, {"sslmode", "prefer"}}, "verify-full"},
        {"a remote host whose entry chooses its SSL mode", {{"host", "db.example.org"}, {"sslmode", "require"}}, nullptr},
        {"a remote host whose entry disables SSL", {{"host", "db.example.org"}, {"sslmode", "disable"}}, nullptr},
        {"a remote host left at libpq's default", {{"host", "db.example.org"}, {"sslmode", "allow"}}, "verify-full", "allow"},
        {"nothing resolved", {}, "verify-full"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A resolved mode equal to the default counts as not chosen. With the default "prefer",
        // "require" differs and is left alone; with the default "allow", a resolved "allow" gets
        // verify-full added.
        const auto added = PostgresService::securityOptions(c.resolved, {{"sslmode", c.libpqDefault}});
        if (c.addedSslMode) {
            // Comparing the whole map also fails the row if any further option is added.
            EXPECT_EQ(added, (PostgresConnection::Options{{"sslmode", c.addedSslMode}}));
        } else {
            EXPECT_TRUE(added.isEmpty());
        }
    }
}

// libpq reads the service file from $PGSERVICEFILE, else from $HOME, and asks the user database
// for the home folder only when $HOME is unset. Quillet finds the entry where libpq does, and
// the SSL rule follows the entry libpq used even where another file holds one too.
TEST_F(PostgresServiceTest, theSslRuleFollowsTheServiceFileLibpqReads)
{
    // Kept apart from the "/home" folder that environment() fills, so that two home folders can
    // hold different entries at once.
    const QString libpqHome = folder.path() + QStringLiteral("/libpq-home");
    const QString named = folder.path() + QStringLiteral("/named.conf");
    QDir().mkpath(libpqHome);
    struct Case
    {
        const char *label;
        QByteArray homeEntry;      // $HOME/.pg_service.conf; null: none
        QByteArray namedEntry;     // the file named by $PGSERVICEFILE; null: the variable is unset
        QByteArray hostAddress;    // $PGHOSTADDR; null: unset
        const char *addedSslMode;  // nullptr: none added
    };
    // An absolute path as host makes libpq use a Unix socket in that folder. Nothing creates this
    // one, so no server can answer there.
    const QByteArray socketFolder = QFile::encodeName(folder.path() + QStringLiteral("/no-server"));
    const Case cases[] = {
        {"a remote server in $HOME", "[quillet]\nhostaddr=192.0.2.7\ndbname=notes\n", {}, {}, "verify-full"},
        {"a remote server in $HOME that chooses its SSL mode",
         "[quillet]\nhostaddr=192.0.2.7\ndbname=notes\nsslmode=require\n", {}, {}, nullptr},
        {"a socket in $HOME", "[quillet]\nhost=" + socketFolder + "\ndbname=notes\n", {}, {}, nullptr},
        {"a remote server from $PGHOSTADDR", "[quillet]\ndbname=notes\n", {}, "192.0.2.7", "verify-full"},
        {"a remote server in the file $PGSERVICEFILE names",
         "[quillet]\nhost=" + socketFolder + "\ndbname=notes\n", "[quillet]\nhostaddr=192.0.2.7\ndbname=notes\n", {},
         "verify-full"},
    };
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing, which lets the guard below restore either state.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedServiceFile = qgetenv("PGSERVICEFILE");
    const QByteArray savedHostAddress = qgetenv("PGHOSTADDR");
    const QByteArray savedHost = qgetenv("PGHOST");
    const QByteArray savedSystemFolder = qgetenv("PGSYSCONFDIR");
    // Set up before the first change, so the process-wide environment is also put back when a
    // failed ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] {
        const auto put = [](const char *name, const QByteArray &value) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        put("HOME", savedHome);
        put("PGSERVICEFILE", savedServiceFile);
        put("PGHOSTADDR", savedHostAddress);
        put("PGHOST", savedHost);
        put("PGSYSCONFDIR", savedSystemFolder);
    });
    qputenv("HOME", QFile::encodeName(libpqHome));
    // A folder that does not exist keeps a system-wide service file on the machine from supplying
    // an entry.
    qputenv("PGSYSCONFDIR", QFile::encodeName(folder.path() + QStringLiteral("/no-system-folder")));
    // A host inherited from the shell would otherwise fill in for entries that name none, such as
    // the $PGHOSTADDR row.
    qunsetenv("PGHOST");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(libpqHome + QStringLiteral("/.pg_service.conf"), c.homeEntry);
        // Unsetting matters as much as setting, since a value from the previous row would
        // otherwise carry over.
        if (c.namedEntry.isNull()) {
            qunsetenv("PGSERVICEFILE");
        } else {
            writeFile(named, c.namedEntry);
            qputenv("PGSERVICEFILE", QFile::encodeName(named));
        }
        if (c.hostAddress.isNull())
            qunsetenv("PGHOSTADDR");
        else
            qputenv("PGHOSTADDR", c.hostAddress);

        // The entry is found in the same file.
        const PostgresService::Environment current = PostgresService::Environment::current();
        const auto service = PostgresService::find(current);
        ASSERT_TRUE(service);
        EXPECT_EQ(service->settings().value(QStringLiteral("dbname")), QStringLiteral("notes"));

        // A local entry in the home folder of the user database, which libpq does not read
        // while $HOME is set, changes nothing.
        PostgresService::Environment userDatabase = environment("[quillet]\nhost=/run/postgresql\nsslmode=disable\n");
        // With no file named, the search goes to the home folder just written.
        userDatabase.serviceFile.clear();
        const auto elsewhere = PostgresService::find(userDatabase);
        ASSERT_TRUE(elsewhere);
        // Both entries must give the same result, although they were found in different files.
        for (const PostgresService &entry : {*service, *elsewhere}) {
            // Nothing needs to be sent: every wait ends at once.
            int stop[2];
            // The byte is never read, so the read end stays readable and ends every later wait
            // too, not just the first.
            ASSERT_EQ(::pipe(stop), 0);
            ASSERT_EQ(::write(stop[1], "x", 1), 1);
            PostgresConnection::Waiting waiting;
            waiting.stopFd = stop[0];
            PostgresConnection::Options added;
            bool reviewed = false;
            QString failure;
            // The connection is expected to fail. What is tested is the callback, which receives
            // the settings libpq resolved and its defaults while open() runs.
            EXPECT_FALSE(PostgresConnection::open(entry.connectionOptions(), waiting, &failure,
                                                  [&](const PostgresConnection::Settings &resolved,
                                                      const PostgresConnection::Settings &defaults) {
                                                      // Without this flag, rows that expect no added
                                                      // option would pass even if the callback never ran,
                                                      // because added starts out empty.
                                                      reviewed = true;
                                                      added = PostgresService::securityOptions(resolved, defaults);
                                                      return added;
                                                  }));
            ::close(stop[0]);
            ::close(stop[1]);
            EXPECT_TRUE(reviewed);
            if (c.addedSslMode) {
                EXPECT_EQ(added, (PostgresConnection::Options{{"sslmode", c.addedSslMode}}));
            } else {
                EXPECT_TRUE(added.isEmpty());
            }
        }
    }
}

} // namespace
