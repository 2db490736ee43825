// The update check against a release service on the loopback interface: the request it sends,
// the three alerts, and what it does with answers that are wrong, late or missing.
#include "app/UpdateChecker.h"

#include "fakes/FakeAlerts.h"
#include "fakes/QStringPrinter.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

// A one-page HTTP server: it records each request and answers with a fixed response, after a
// delay, or never.
class ReleaseServer : public QObject
{
public:
    // The server lives on the test's own thread, so it reads and answers only while the test waits
    // with events being processed.
    ReleaseServer()
    {
        // No port is named, so the system picks a free one; url() reads it back, which lets
        // several test runs share a machine.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    request += socket->readAll();
                    // A request may come in pieces: the bytes are gathered until the blank line
                    // that ends the headers, and a GET has nothing after it. A silent server stops
                    // here with the connection left open, so the client sees neither an answer nor
                    // an error and its own time limit has to end the wait.
                    if (!request.contains("\r\n\r\n") || silent)
                        return;
                    socket->write(response);
                    // The socket closes once the written bytes have gone out, as the response's
                    // "Connection: close" announces.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())); }

    // Sets the response for the requests that follow, until the next call. The length is counted
    // from the body, so an empty body is announced as 0 bytes and the client does not wait for
    // more.
    void answer(int status, const QByteArray &body)
    {
        response = "HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\nContent-Type: application/json\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

    QTcpServer server;
    // The bytes of all connections run together here, so a test that looks at how a request starts
    // clears it before the check.
    QByteArray request;
    QByteArray response;
    bool silent = false;
};

// Joins the texts into the JSON as they are, without escaping: a tag or URL with a quote or a
// backslash would break the document.
QByteArray release(const char *tag, const char *url = "https://example.org/releases/tag/x")
{
    return QByteArray(R"({"id": 7, "tag_name": ")") + tag + R"(", "html_url": ")" + url + R"(", "draft": false})";
}

class UpdateCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.server.isListening());
        checker.setBaseURL(server.url());
        checker.setCurrentVersion(QStringLiteral("1.4.2"));
        // Pages are recorded in place of being opened, so no browser starts and a test can count
        // them.
        checker.openURL = [this](const QUrl &url) { opened.append(url); };
    }

    // Runs one check to its alert.
    void check()
    {
        // The list keeps the alerts of earlier checks, so this check's alert is told by the count
        // having grown, not by the list being filled.
        const qsizetype before = alerts.alerts.size();
        checker.checkForUpdates();
        ASSERT_TRUE(quillet::test::waitUntil([&] { return alerts.alerts.size() > before; }, std::chrono::milliseconds(10'000)));
        ASSERT_FALSE(checker.isChecking());
    }

    // The checker is built with a reference to the alerts, so they are declared before it and
    // outlive it.
    ReleaseServer server;
    test::FakeAlerts alerts;
    UpdateChecker checker{alerts};
    QList<QUrl> opened;
};

// The repository is the build's (QUILLET_UPDATE_REPOSITORY, passed to this test as the build
// gave it to the application), or one set in its place.
TEST_F(UpdateCheckerTest, AsksForTheLatestReleaseOfTheBuildsRepositoryAsJSON)
{
    EXPECT_EQ(UpdateChecker::configuredRepository(), QStringLiteral(QUILLET_EXPECTED_UPDATE_REPOSITORY));
    EXPECT_EQ(checker.repository(), UpdateChecker::configuredRepository());
    for (const QString &repository : {checker.repository(), QStringLiteral("a-distribution/quillet.packaging")}) {
        if (repository.isEmpty())
            continue; // a build without the check: see the test below
        checker.setRepository(repository);
        server.request.clear();
        // The release offered is the version already set as current, so the alert is only the "up
        // to date" one and no page comes into play.
        server.answer(200, release("v1.4.2"));
        check();
        const QByteArray line = "GET /repos/" + repository.toLatin1() + "/releases/latest HTTP/1.1\r\n";
        EXPECT_TRUE(server.request.startsWith(line)) << server.request.constData();
        // Header names may be written in any case, so the whole request is lowered before the
        // search. The line breaks on both sides make sure that the header has this value and
        // nothing more.
        EXPECT_TRUE(server.request.toLower().contains("\r\naccept: application/vnd.github+json\r\n"))
            << server.request.constData();
    }
}

TEST_F(UpdateCheckerTest, WithoutARepositoryNothingIsAskedAndNothingShown)
{
    checker.setRepository(QString());
    EXPECT_FALSE(checker.isEnabled());
    // A release that is certainly newer is on offer, so a request sent in spite of the missing
    // repository would end in an alert.
    server.answer(200, release("v9.0"));
    checker.checkForUpdates();
    EXPECT_FALSE(checker.isChecking());
    // A request would go out only as events are processed, so time is given for one to arrive
    // before its absence is checked.
    quillet::test::processEventsFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(server.request.isEmpty());
    EXPECT_TRUE(alerts.alerts.isEmpty());
}

TEST_F(UpdateCheckerTest, ShowsTheOutcomeOfEachAnswer)
{
    struct Case
    {
        const char *name;
        int status;
        QByteArray body;
        Alerts::Style style;
        QString title;
        QString message; // where the message is fixed; else its start
    };
    const QString failed = QStringLiteral("Update check failed");
    const QString parseFailure = QStringLiteral("Failed to parse update info: ");
    // The current version is 1.4.2 throughout. 1.10.0 is newer because 10 is more than 4, although
    // as text it would sort before it. A tag without a number counts as not newer, not as an
    // error, while an answer without a usable tag and page is a parse failure, whatever its HTTP
    // status.
    const Case cases[] = {
        {"newer, with a v", 200, release("v1.10.0"), Alerts::Style::Informational, QStringLiteral("Update available: v1.10.0"),
         QStringLiteral("A new version of Quillet is available.")},
        {"newer, without a v", 200, release("1.4.2.1"), Alerts::Style::Informational, QStringLiteral("Update available: 1.4.2.1"),
         QStringLiteral("A new version of Quillet is available.")},
        {"same", 200, release("v1.4.2"), Alerts::Style::Informational, QStringLiteral("You're up to date"),
         QStringLiteral("Quillet 1.4.2 is the latest version.")},
        {"same with a trailing zero", 200, release("1.4.2.0"), Alerts::Style::Informational, QStringLiteral("You're up to date"),
         QStringLiteral("Quillet 1.4.2 is the latest version.")},
        {"older", 200, release("v1.3.9"), Alerts::Style::Informational, QStringLiteral("You're up to date"),
         QStringLiteral("Quillet 1.4.2 is the latest version.")},
        {"malformed version", 200, release("latest-build"), Alerts::Style::Informational, QStringLiteral("You're up to date"),
         QStringLiteral("Quillet 1.4.2 is the latest version.")},
        {"malformed JSON", 200, "{\"tag_name\": \"v9.0\",", Alerts::Style::Warning, failed, parseFailure},
        {"not an object", 200, "[1, 2]", Alerts::Style::Warning, failed, parseFailure},
        {"missing page", 200, R"({"tag_name": "v9.0"})", Alerts::Style::Warning, failed, parseFailure},
        {"tag not a string", 200, R"({"tag_name": 9, "html_url": "https://example.org"})", Alerts::Style::Warning, failed, parseFailure},
        {"HTTP 404", 404, R"({"message": "Not Found"})", Alerts::Style::Warning, failed, parseFailure},
        {"HTTP 500 without a body", 500, "", Alerts::Style::Warning, failed, parseFailure},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(c.status, c.body);
        // The second button is "Later" where a new version is offered; the check after the loop
        // counts on it having been the answer in those cases.
        alerts.modalAnswers = {Alerts::kSecondButton};
        check();
        const Alerts::Alert &alert = alerts.alerts.constLast();
        EXPECT_EQ(alert.style, c.style);
        EXPECT_EQ(alert.messageText, c.title);
        EXPECT_TRUE(alert.informativeText.startsWith(c.message)) << qPrintable(alert.informativeText);
        if (c.style == Alerts::Style::Warning) {
            // The expected text is only the prefix here, so a longer text shows that a reason
            // follows it. The reason's own wording is left open.
            EXPECT_GT(alert.informativeText.size(), c.message.size()) << "the reason is given";
            EXPECT_EQ(alert.buttonTitles, QStringList{QStringLiteral("OK")});
        }
    }
    EXPECT_TRUE(opened.isEmpty()) << "Later opens nothing";
}

TEST_F(UpdateCheckerTest, OpenDownloadsOpensOnlyAnHttpsPage)
{
    struct Case
    {
        const char *url;
        bool opens;
    };
    // Only the https address may open. The button is offered in every case all the same: the page
    // is judged when it is pressed, and a refused one opens nothing.
    const Case cases[] = {
        {"https://github.com/orvendel/quillet/releases/tag/v2.0", true},
        {"http://github.com/orvendel/quillet/releases/tag/v2.0", false},
        {"file:///usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"not a url at all", false},
        {"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        // Each case counts its own pages, so those of the case before are dropped.
        opened.clear();
        server.answer(200, release("v2.0", c.url));
        alerts.modalAnswers = {Alerts::kFirstButton};
        check();
        EXPECT_EQ(alerts.alerts.constLast().buttonTitles,
                  (QStringList{QStringLiteral("Open downloads"), QStringLiteral("Later")}));
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(opened.constFirst(), QUrl(QString::fromLatin1(c.url)));
        }
    }
}

TEST_F(UpdateCheckerTest, FailsClearlyWithoutAnAnswer)
{
    // A port that nothing listens on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // The port is read while the server still listens, as a closed one reports 0. It was free a
    // moment ago, so a connection to it is refused at once.
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    checker.setBaseURL(refused);
    check();
    EXPECT_EQ(alerts.alerts.constLast().style, Alerts::Style::Warning);
    EXPECT_TRUE(alerts.alerts.constLast().informativeText.startsWith(QStringLiteral("Failed to check for updates: ")));
    EXPECT_TRUE(alerts.alerts.constLast().informativeText.contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        << qPrintable(alerts.alerts.constLast().informativeText);

    // A server that never answers, past the limit.
    checker.setBaseURL(server.url());
    checker.setTimeout(300ms);
    server.silent = true;
    QElapsedTimer clock;
    clock.start();
    check();
    // The limit is 300 ms; the 50 ms below it allow for a timer that fires a little early. A
    // failure sooner than that would have had another cause than the limit.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(alerts.alerts.constLast().informativeText, QStringLiteral("Failed to check for updates: the request timed out."));
}

TEST_F(UpdateCheckerTest, ASecondCheckWhileOneRunsShowsNoSecondAlert)
{
    server.answer(200, release("v1.4.2"));
    // No events are processed between the two calls, so the second one surely finds the first
    // still running.
    checker.checkForUpdates();
    checker.checkForUpdates();
    EXPECT_TRUE(checker.isChecking());
    // And one asked for while the alert is open.
    alerts.whileModalRuns = [this] { checker.checkForUpdates(); };
    // The wait is for the end of the check, not for its alert, because the call made while the
    // alert is open has to fall within it.
    ASSERT_TRUE(quillet::test::waitUntil([&] { return !checker.isChecking(); }, std::chrono::milliseconds(10'000)));
    alerts.whileModalRuns = {};
    // A second alert that was wrongly on its way gets time to show before the count.
    QTest::qWait(200);
    EXPECT_EQ(alerts.alerts.size(), 1);
    check();
    EXPECT_EQ(alerts.alerts.size(), 2) << "a later check runs again";
}

TEST(UpdateCheckerVersionTest, ComparesVersionsByTheirNumbers)
{
    struct Case
    {
        const char *latest;
        const char *current;
        bool newer;
    };
    const Case cases[] = {
        {"1.10.2", "1.9.9", true},      {"1.9.9", "1.10.2", false},   {"1.4.2", "1.4.2", false},
        {"1.4.2.0", "1.4.2", false},    {"1.4.2.1", "1.4.2", true},   {"2", "1.99", true},
        {"2.0-beta", "1.9", true},      {"2.0-beta", "2.0", false},   {"garbage", "0.0.0", false},
        {"garbage", "1.0", false},      {"", "1.0", false},           {"..3", "2", true},
        {"1. 5", "1.4", false},         {"+2", "1", true},            {"-1", "0", false},
        {"99999999999999999999", "1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.latest) + " vs " + c.current);
        EXPECT_EQ(UpdateChecker::isNewer(QString::fromLatin1(c.latest), QString::fromLatin1(c.current)), c.newer);
    }
}

} // namespace
