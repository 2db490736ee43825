/*
 * Follows a launch from its command line to the editor. LaunchArguments splits the line at the
 * first "--" and works out files, action, unknown options and requests for information.
 * SingleInstance then either becomes the running instance or hands its request over a local socket
 * to the one that is, which reports it through signals. OpenFileRequests keeps file lists until a
 * handler is set. The instance tests run later launches on a second thread or against a helper
 * process, and must keep this thread's event loop turning so that the running instance can answer.
 */
#include "platform/session/LaunchArguments.h"
#include "platform/session/OpenFileRequests.h"
#include "platform/session/SingleInstance.h"

#include "support/TestSupport.h"

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using namespace quillet;
using namespace std::chrono_literals;

// MARK: command line

namespace {

// Stands in for the argc and argv of main, with writable strings that live as long as the object.
// A copy would still point into the strings of the object it was copied from, so hand it on by
// reference.
struct CommandLine
{
    std::vector<std::string> storage;
    std::vector<char *> argv;

    explicit CommandLine(std::initializer_list<const char *> arguments)
        : CommandLine(std::vector<const char *>(arguments))
    {
    }
    explicit CommandLine(const std::vector<const char *> &arguments)
        : storage(arguments.begin(), arguments.end())
    {
        // The pointers are taken only once storage is complete, as growing it could move the
        // strings. No null pointer is added at the end, so readers have to go by argc().
        for (std::string &argument : storage)
            argv.push_back(argument.data());
    }
    int argc() const { return static_cast<int>(argv.size()); }
};

} // namespace

TEST(LaunchArguments, QtSeesOnlyWhatComesBeforeTheSeparator)
{
    CommandLine line{"quillet", "-platform", "xcb", "notes.txt", "--", "-reverse", "--"};
    LaunchArguments arguments(line.argc(), line.argv.data());
    ASSERT_EQ(arguments.qtArgc(), 4);
    EXPECT_STREQ(arguments.qtArgv()[3], "notes.txt");
    // The list for Qt ends with a null pointer at index argc, as the one passed to main does,
    // although the full line had "--" there.
    EXPECT_EQ(arguments.qtArgv()[4], nullptr);
}

TEST(LaunchArguments, FilesAreTheNonOptionsThenEverythingAfterTheSeparatorMadeAbsolute)
{
    // Only what follows the first "--" is taken from this line; the part before it comes from the
    // list passed to filePaths, which is why its second word shows up nowhere. The second "--" is
    // a file name, and the empty argument is dropped.
    CommandLine line{"quillet", "ignored-by-this-test", "--", "-reverse", "--", "../up.md", ""};
    LaunchArguments arguments(line.argc(), line.argv.data());
    // What Qt left of the part before "--".
    // Names that begin with ":" are files here like any other, not paths into Qt's resources.
    const QStringList left{"quillet", "a.txt", "--verbose", "/etc/hosts", "dir/./b.txt", "", ":notes.txt", ":x/../../c.txt"};
    // Relative names are joined to the working directory and then cleaned: ":x/../../c.txt"
    // becomes /home/ann/work/:x/../../c.txt, where the two steps up cancel ":x" and "work" and
    // leave /home/ann/c.txt. The program name and the option are skipped.
    EXPECT_EQ(arguments.filePaths(left, QStringLiteral("/home/ann/work")),
              (QStringList{"/home/ann/work/a.txt", "/etc/hosts", "/home/ann/work/dir/b.txt", "/home/ann/work/:notes.txt",
                           "/home/ann/c.txt", "/home/ann/work/-reverse", "/home/ann/work/--", "/home/ann/up.md"}));
    EXPECT_EQ(arguments.unknownOptions(left), QStringList{"--verbose"});
}

TEST(LaunchArguments, ToggleAndClipboardAreActionsNotUnknownOptionsAndTheLastCounts)
{
    using Action = SingleInstance::Request::Action;
    // When both actions are given, the later one wins. "--toggled" guards against matching by
    // prefix: it must leave the action at Open and be reported as unknown.
    const struct
    {
        QStringList left;
        Action action;
    } cases[] = {
        {{"quillet"}, Action::Open},
        {{"quillet", "notes.txt"}, Action::Open},
        {{"quillet", "--toggle"}, Action::ToggleWindow},
        {{"quillet", "--clipboard"}, Action::ToggleClipboard},
        {{"quillet", "--clipboard", "--toggle"}, Action::ToggleWindow},
        {{"quillet", "--toggled"}, Action::Open},
    };
    CommandLine line{"quillet"};
    LaunchArguments arguments(line.argc(), line.argv.data());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left.join(u' ').toStdString());
        EXPECT_EQ(arguments.action(c.left), c.action);
        EXPECT_EQ(arguments.unknownOptions(c.left).contains(QStringLiteral("--toggle")), false);
    }
    EXPECT_EQ(arguments.unknownOptions({"quillet", "--toggle", "--clipboard", "--toggled"}), QStringList{"--toggled"});
}

// Read before Qt starts, so that an unknown option is refused without a display: Qt's own
// options (with their values) and Quillet's pass, as does anything after "--".
TEST(LaunchArguments, UnknownOptionsAreFoundBeforeQtStarts)
{
    // An option that takes a value swallows the next word whatever it looks like: after "-style",
    // "-bogus" is a value, so only "-platformx" is reported. The same holds for "-1+0" after
    // "-geometry". Qt's options pass with one dash or two, but "-style=" without a value does not.
    const struct
    {
        std::vector<const char *> line;
        QStringList unknown;
    } cases[] = {
        {{"quillet", "notes.txt", "--toggle", "--clipboard", "-h", "--help", "--version"}, {}},
        {{"quillet", "--bogus"}, {"--bogus"}},
        {{"quillet", "-x", "notes.txt", "--verbose"}, {"-x", "--verbose"}},
        {{"quillet", "-platform", "xcb", "-display", ":1", "-style=fusion", "--reverse", "-geometry", "-1+0"}, {}},
        {{"quillet", "-style", "-bogus", "-platformx"}, {"-platformx"}},
        {{"quillet", "-style=", "-qmljsdebugger=port:1234"}, {"-style="}},
        {{"quillet", "--", "--bogus", "-x"}, {}},
    };
    for (const auto &c : cases) {
        CommandLine line(c.line);
        LaunchArguments arguments(line.argc(), line.argv.data());
        // The last word of the line labels the row in a failure message.
        EXPECT_EQ(arguments.unknownOptions(), c.unknown) << line.storage.back();
    }
}

// A launch that only hands its request over opens no display, so no Qt application takes Qt's
// options out of its command line: the files and the action come from what is left without them.
TEST(LaunchArguments, WithoutQtsOptionsTheFilesAndTheActionAreThoseQtWouldLeave)
{
    using Action = SingleInstance::Request::Action;
    // A value has to go together with its option: if only "-platform" were taken out, "xcb" would
    // be opened as a file. After "--" the same word is a file name, hence "/w/-platform".
    const struct
    {
        std::vector<const char *> line;
        QStringList files;
        Action action;
    } cases[] = {
        {{"quillet", "--toggle"}, {}, Action::ToggleWindow},
        {{"quillet", "-platform", "xcb", "notes.txt", "--clipboard"}, {"/w/notes.txt"}, Action::ToggleClipboard},
        {{"quillet", "-display", ":1", "-style=fusion", "--reverse", "a.md", "--", "-platform"},
         {"/w/a.md", "/w/-platform"},
         Action::Open},
        {{"quillet", "-geometry", "-1+0", "--toggle", "b.txt", "--platform", "wayland"}, {"/w/b.txt"}, Action::ToggleWindow},
    };
    for (const auto &c : cases) {
        CommandLine line(c.line);
        LaunchArguments arguments(line.argc(), line.argv.data());
        const QStringList left = arguments.argumentsWithoutQtOptions();
        SCOPED_TRACE(left.join(u' ').toStdString());
        // The program name must stay in front, since filePaths, action and unknownOptions all get
        // this list in the form Qt would leave it, where the first word is no file.
        EXPECT_EQ(left.constFirst(), QStringLiteral("quillet"));
        EXPECT_EQ(arguments.filePaths(left, QStringLiteral("/w")), c.files);
        EXPECT_EQ(arguments.action(left), c.action);
        EXPECT_EQ(arguments.unknownOptions(left), QStringList{});
    }
}

TEST(LaunchArguments, HelpOrVersionBeforeTheSeparatorAsksForInformationAndTheFirstCounts)
{
    using Information = LaunchArguments::Information;
    // Here the first match wins, unlike the actions, where the last one does: "--version --help"
    // asks for the version. Words that only resemble an option, such as "--helpful" or "-help"
    // with one dash, ask for nothing.
    const struct
    {
        std::vector<const char *> line;
        Information information;
    } cases[] = {
        {{"quillet"}, Information::None},
        {{"quillet", "notes.txt", "--toggle"}, Information::None},
        {{"quillet", "-h"}, Information::Usage},
        {{"quillet", "notes.txt", "--help"}, Information::Usage},
        {{"quillet", "--version", "--help"}, Information::Version},
        {{"quillet", "--", "--help", "-h", "--version"}, Information::None},
        {{"quillet", "--helpful", "-help"}, Information::None},
    };
    for (const auto &c : cases) {
        CommandLine line(c.line);
        LaunchArguments arguments(line.argc(), line.argv.data());
        EXPECT_EQ(arguments.information(), c.information) << line.storage.back();
    }
}

// MARK: requests on their way to the editor

TEST(OpenFileRequests, RequestsWaitForTheHandlerAndArriveInOrder)
{
    OpenFileRequests requests;
    QList<QStringList> delivered;
    requests.post({"/a", "/b"});
    // An empty list opens nothing and is not kept, so two of the three posts are waiting.
    requests.post({});
    requests.post({"/c"});
    EXPECT_EQ(requests.waitingCount(), 2);

    // Setting the handler delivers what waits, right inside this call. While "/a" and "/b" are
    // handed over, "/during" is posted and has to line up behind "/c" instead of being delivered
    // from within the handler. "/d", posted afterwards, comes last.
    requests.setHandler([&](const QStringList &paths) {
        delivered.append(paths);
        // A request that comes while the waiting ones are handed over queues behind them.
        if (paths == QStringList{"/a", "/b"})
            requests.post({"/during"});
    });
    requests.post({"/d"});
    EXPECT_EQ(delivered, (QList<QStringList>{{"/a", "/b"}, {"/c"}, {"/during"}, {"/d"}}));
    EXPECT_EQ(requests.waitingCount(), 0);

    // An empty handler returns to the first state, in which posts are kept until someone takes
    // them.
    requests.setHandler({});
    requests.post({"/e"});
    EXPECT_EQ(requests.waitingCount(), 1);
}

// MARK: one instance per user

namespace {

// Every test gets its own temporary folder, and instances meet only when given the same one. That
// keeps the tests apart from each other and from a copy of the program the user is running.
class SingleInstanceTest : public ::testing::Test
{
protected:
    // A fatal failure here makes the test framework skip the test body.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A later launch, on its own thread, as the running instance must answer on this one.
    SingleInstance::Role launchAgain(const QStringList &paths, QString *error = nullptr,
                                     std::chrono::milliseconds timeout = 5s)
    {
        return handOver(SingleInstance::Request(paths), error, timeout);
    }

    // Runs a whole launch on a second thread and returns the role it ended up with. The role and
    // the error are written there without a lock and read here only after the thread has been
    // joined.
    SingleInstance::Role handOver(const SingleInstance::Request &request, QString *error = nullptr,
                                  std::chrono::milliseconds timeout = 5s)
    {
        // Starts as a role the callers do not expect, so a launch that never set it cannot pass
        // for a successful hand-over.
        SingleInstance::Role role = SingleInstance::Role::Primary;
        QString failure;
        QThread *thread = QThread::create([&] {
            SingleInstance later(folder.path());
            later.setHandOverTimeout(timeout);
            role = later.start(request, &failure);
        });
        thread->start();
        // Waiting with thread->wait() straight away would block the running instance, which lives
        // on this thread, and the launch would run into its timeout. The 10 s exceed the default
        // hand-over limit of 5 s, so a launch that gets no answer comes back by itself.
        EXPECT_TRUE(test::waitUntil([&] { return thread->isFinished(); }, 10s));
        thread->wait();
        delete thread;
        if (error)
            *error = failure;
        return role;
    }

    // Starts the helper as the running instance in another process.
    void startHelper(QProcess &helper)
    {
        helper.start(QStringLiteral(SINGLE_INSTANCE_HELPER), {folder.path()});
        ASSERT_TRUE(helper.waitForStarted());
        // Waits until the helper reports its role, so that no launch of the test can come first
        // and become the running instance itself.
        ASSERT_TRUE(helper.waitForReadyRead(int(quillet::test::scaled(std::chrono::seconds(5)).count())));
        // Takes the first line out of the output, which leaves only the received files for later
        // reads. A failed assertion here leaves this function but not the test that called it.
        ASSERT_EQ(helper.readLine().trimmed(), "primary");
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(SingleInstanceTest, TheFirstLaunchRunsAndLaterOnesHandOverTheirFilesInOrder)
{
    SingleInstance running(folder.path());
    ASSERT_EQ(running.start({}), SingleInstance::Role::Primary);
    QSignalSpy files(&running, &SingleInstance::filesRequested);
    QSignalSpy reopens(&running, &SingleInstance::reopenRequested);

    EXPECT_EQ(launchAgain({"/home/ann/a b.txt", "/tmp/ünïcode/ß.md"}), SingleInstance::Role::Secondary);
    // The path arrives cleaned: "/x/../y/z.txt" is received as "/y/z.txt".
    EXPECT_EQ(launchAgain({"/x/../y/z.txt"}), SingleInstance::Role::Secondary);
    // Without files the launch must raise reopenRequested, not filesRequested with an empty list.
    EXPECT_EQ(launchAgain({}), SingleInstance::Role::Secondary);

    ASSERT_TRUE(test::waitUntil([&] { return files.size() == 2 && reopens.size() == 1; }));
    EXPECT_EQ(files.at(0).at(0).toStringList(), (QStringList{"/home/ann/a b.txt", "/tmp/ünïcode/ß.md"}));
    EXPECT_EQ(files.at(1).at(0).toStringList(), QStringList{"/y/z.txt"});
}

TEST_F(SingleInstanceTest, LaterLaunchesToggleTheWindowOrTheClipboardTabAndPassTheLaunchersStartupIdAndToken)
{
    using Action = SingleInstance::Request::Action;
    SingleInstance running(folder.path());
    ASSERT_EQ(running.start({}), SingleInstance::Role::Primary);
    // One list for all four signals, so the order between different signals is compared as well as
    // their content.
    QStringList received;
    QObject::connect(&running, &SingleInstance::handOverReceived, &running, [&](const QByteArray &id, const QByteArray &token) {
        const QString withToken = token.isEmpty() ? QString() : QStringLiteral(" token ") + QString::fromUtf8(token);
        received.append(QStringLiteral("launch [%1]%2").arg(QString::fromUtf8(id), withToken));
    });
    QObject::connect(&running, &SingleInstance::toggleRequested, &running,
            [&](bool clipboard) { received.append(clipboard ? QStringLiteral("clipboard") : QStringLiteral("toggle")); });
    QObject::connect(&running, &SingleInstance::reopenRequested, &running, [&] { received.append(QStringLiteral("reopen")); });
    QObject::connect(&running, &SingleInstance::filesRequested, &running,
            [&](const QStringList &paths) { received.append(paths.join(u',')); });

    // Each request leaves two entries, first the hand-over with its startup id and token, then
    // what was asked for, which makes ten for the five. The fourth has both files and a toggle,
    // and only the files are reported. The quotes in the third id check that it travels unchanged.
    const SingleInstance::Request requests[] = {
        {{}, Action::ToggleWindow, "gnome-shell/Quillet/1234-0-host_TIME98765"},
        {{}, Action::ToggleClipboard},
        {{}, Action::Open, "id with \"quotes\""},
        // Files make the window show in any case.
        {{"/a.txt"}, Action::ToggleWindow},
        // A Wayland launcher's activation token.
        {{}, Action::ToggleWindow, {}, "kwin-4711"},
    };
    for (const SingleInstance::Request &request : requests)
        EXPECT_EQ(handOver(request), SingleInstance::Role::Secondary);
    ASSERT_TRUE(test::waitUntil([&] { return received.size() == 10; }));
    EXPECT_EQ(received, (QStringList{"launch [gnome-shell/Quillet/1234-0-host_TIME98765]", "toggle", "launch []",
                                     "clipboard", "launch [id with \"quotes\"]", "reopen", "launch []", "/a.txt",
                                     "launch [] token kwin-4711", "toggle"}));
}

TEST_F(SingleInstanceTest, OnlyTheUserCanReachTheSocket)
{
    SingleInstance running(folder.path());
    ASSERT_EQ(running.start({}), SingleInstance::Role::Primary);
    const int mode = test::fileMode(running.socketPath());
    ASSERT_NE(mode, -1);
    // The mask covers the bits for group and others: 0600 leaves 0, while 0755 would leave 055.
    // The mode is printed in octal to match.
    EXPECT_EQ(mode & 077, 0) << std::oct << mode;
}

TEST_F(SingleInstanceTest, AnotherProcessGetsTheFiles)
{
    QProcess helper;
    startHelper(helper);
    EXPECT_EQ(launchAgain({"/srv/notes.txt", "/srv/-not-an-option"}), SingleInstance::Role::Secondary);
    // Output from another process can arrive in pieces, so this waits for the end marker. Peeking
    // leaves the bytes in place for the readAll below.
    ASSERT_TRUE(test::waitUntil([&] { return helper.canReadLine() && helper.peek(4096).contains("--end--"); }));
    // A file name that starts with a dash inside an absolute path stays a file and is not taken
    // for an option.
    EXPECT_EQ(helper.readAll(), QByteArray("/srv/notes.txt\n/srv/-not-an-option\n--end--\n"));
    // The helper would go on running; it is ended and waited for before its folder is deleted.
    helper.kill();
    helper.waitForFinished();
}

TEST_F(SingleInstanceTest, TheLockAndSocketOfACrashedInstanceAreTakenOver)
{
    QProcess helper;
    startHelper(helper);
    // Never started, only asked where the socket for this folder lies.
    SingleInstance probe(folder.path());
    ASSERT_TRUE(QFile::exists(probe.socketPath()));
    helper.kill(); // SIGKILL: nothing is cleaned up
    helper.waitForFinished();
    // Makes sure the dead process really left its socket behind; otherwise the start below would
    // have nothing to take over and would prove little.
    ASSERT_TRUE(QFile::exists(probe.socketPath()));

    SingleInstance running(folder.path());
    ASSERT_EQ(running.start({}), SingleInstance::Role::Primary);
    QSignalSpy files(&running, &SingleInstance::filesRequested);
    // Becoming primary is not enough: the new instance must also listen at the old address, which
    // a delivered file shows.
    EXPECT_EQ(launchAgain({"/after/crash.txt"}), SingleInstance::Role::Secondary);
    EXPECT_TRUE(test::waitUntil([&] { return files.size() == 1; }));
}

TEST_F(SingleInstanceTest, ARunningInstanceThatDoesNotAnswerIsAFailureNotAHang)
{
    QProcess helper;
    startHelper(helper);
    ::kill(static_cast<pid_t>(helper.processId()), SIGSTOP);
    // The stopped helper is alive and still holds its place, so the new launch may not take over
    // as primary, and as nobody answers it cannot be secondary either. It has to give up and say
    // why.
    QString error;
    // The short limit replaces the default of 5 s, so the test does not wait that long for an
    // answer that will not come.
    EXPECT_EQ(launchAgain({"/a.txt"}, &error, 300ms), SingleInstance::Role::Failed);
    EXPECT_FALSE(error.isEmpty());
    ::kill(static_cast<pid_t>(helper.processId()), SIGCONT);
    helper.kill();
    helper.waitForFinished();
}

TEST_F(SingleInstanceTest, MalformedRequestsAreDroppedAndTheServerGoesOn)
{
    SingleInstance running(folder.path());
    ASSERT_EQ(running.start({}), SingleInstance::Role::Primary);
    QSignalSpy files(&running, &SingleInstance::filesRequested);

    // After the four-letter mark come four bytes of length, highest first, then the payload.
    // "relative" with its closing NUL is 9 bytes, so the message has 4 + 4 + 9 = 17. The sizes are
    // passed explicitly because the messages contain NUL bytes, at which a plain string would end.
    const QList<QByteArray> garbage{
        QByteArray("HELLO WORLD!"),
        QByteArray("QLT1\xff\xff\xff\xff", 8) + QByteArray(64, 'x'), // claims 4 GiB
        QByteArray("QLT1\0\0\0\x09relative\0", 17),                 // not an absolute path
        QByteArray("QLT1\0\0\0\x0a:res/../x\0", 18),                // Qt's resource path, relative once cleaned
        QByteArray("QLT1\0\0\0\x04/abc", 12),                       // no terminating NUL
        QByteArray("QLT1\0\0\0\x08--bogus\0", 16),                  // an option nobody knows
    };
    for (const QByteArray &message : garbage) {
        QLocalSocket socket;
        socket.connectToServer(running.socketPath());
        ASSERT_TRUE(socket.waitForConnected(1000));
        socket.write(message);
        socket.flush();
        // The server shares this thread, so it can read the message only while the loop turns. The
        // wait ends on a closed connection or on any reply; the check after it then demands that
        // no reply came.
        EXPECT_TRUE(test::waitUntil([&] {
            return socket.state() == QLocalSocket::UnconnectedState || socket.bytesAvailable() > 0;
        }));
        EXPECT_EQ(socket.readAll(), QByteArray());
    }
    // None of the messages may have reached the editor. The proper launch that follows raises the
    // count from 0 to 1, which shows that the server still accepts connections after all of them.
    EXPECT_EQ(files.size(), 0);
    EXPECT_EQ(launchAgain({"/still/works.txt"}), SingleInstance::Role::Secondary);
    EXPECT_TRUE(test::waitUntil([&] { return files.size() == 1; }));
}
