// Finding the service "quillet" as libpq does, and the options Quillet adds to it.
#include "support/TestSupport.h"
#include "sync/PostgresService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace quillet;
using namespace quillet::test;

namespace {

class PostgresServiceTest : public ::testing::Test
{
protected:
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
        std::optional<QString> dbname;    // nullopt: not signed in
    };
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
        PostgresService::Environment env = environment(c.serviceFileVariable ? QByteArray() : c.userFile, c.systemFile);
        if (c.serviceFileVariable) {
            env.serviceFile = folder.path() + QStringLiteral("/elsewhere.conf");
            writeFile(env.serviceFile, c.userFile);
        }
        const auto service = PostgresService::find(env);
        ASSERT_EQ(service.has_value(), c.dbname.has_value());
        if (service) {
            EXPECT_EQ(service->settings().value(QStringLiteral("dbname")), *c.dbname);
        }
        QFile::remove(env.homeFolder + QStringLiteral("/.pg_service.conf"));
        QFile::remove(env.systemFolder + QStringLiteral("/pg_service.conf"));
    }
}

TEST_F(PostgresServiceTest, aRemoteServerIsReachedOnlyOverVerifiedSsl)
{
    struct Case
    {
        const char *label;
        QByteArray entry;
        QString hostVariable;
        const char *addedSslMode; // nullptr: none added
        QString hostAddressVariable = {};
    };
    const Case cases[] = {
        {"the default Unix socket", "dbname=notes", {}, nullptr},
        {"a socket folder", "host=/run/postgresql", {}, nullptr},
        {"an abstract socket", "host=@pg", {}, nullptr},
        {"localhost", "host=localhost", {}, nullptr},
        {"the IPv4 loopback", "host=127.0.0.1", {}, nullptr},
        {"the IPv6 loopback", "host=::1", {}, nullptr},
        {"a remote host", "host=db.example.org", {}, "verify-full"},
        {"a remote address", "host=192.0.2.7", {}, "verify-full"},
        {"a remote hostaddr beside a local-looking host", "host=localhost\nhostaddr=192.0.2.7", {}, "verify-full"},
        {"one remote host among several", "host=localhost,db.example.org", {}, "verify-full"},
        {"a remote host from PGHOST", "dbname=notes", QStringLiteral("db.example.org"), "verify-full"},
        {"a remote host whose entry chooses its SSL mode", "host=db.example.org\nsslmode=require", {}, nullptr},
        {"a remote address from PGHOSTADDR", "dbname=notes", {}, "verify-full", QStringLiteral("192.0.2.7")},
        {"a remote address from PGHOSTADDR beside a local host", "host=localhost", {}, "verify-full",
         QStringLiteral("192.0.2.7")},
        {"a loopback address from PGHOSTADDR", "dbname=notes", {}, nullptr, QStringLiteral("127.0.0.1")},
        {"the entry's hostaddr before PGHOSTADDR", "hostaddr=127.0.0.1", {}, nullptr, QStringLiteral("192.0.2.7")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        PostgresService::Environment env = environment("[quillet]\n" + c.entry + "\n");
        env.hostVariable = c.hostVariable;
        env.hostAddressVariable = c.hostAddressVariable;
        const auto service = PostgresService::find(env);
        ASSERT_TRUE(service);
        const auto options = service->connectionOptions();
        // The entry itself reaches libpq by its name, with UTF-8 as the text encoding.
        EXPECT_TRUE(options.contains(std::pair<QByteArray, QByteArray>("service", "quillet")));
        EXPECT_TRUE(options.contains(std::pair<QByteArray, QByteArray>("client_encoding", "UTF8")));
        const auto sslMode = std::find_if(options.begin(), options.end(),
                                          [](const auto &option) { return option.first == "sslmode"; });
        if (c.addedSslMode) {
            ASSERT_NE(sslMode, options.end());
            EXPECT_EQ(sslMode->second, QByteArray(c.addedSslMode));
        } else {
            EXPECT_EQ(sslMode, options.end());
        }
    }
}

} // namespace
