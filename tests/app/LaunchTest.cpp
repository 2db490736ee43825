// The real executable under Xvfb, in a temporary home: files on the command line open as tabs,
// a second launch hands its file to the first (also where it can open no display), SIGTERM
// writes the session, and the web engine loads only with the first Markdown preview. Under a
// window manager, an alert belongs to the editor window, and later `quillet --toggle` and
// `quillet --clipboard` launches show and hide the window of the running one, also while the
// user works in another application.
#include "platform/x11/X11Properties.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"
#include "support/X11WindowManager.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using quillet::test::X11WindowManager;

class LaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(quillet::test::makeTemporaryHome(dir.path(), environment));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("files")));
    }

    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished();
        }
    }

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    QString writeUserFile(const char *name, const QByteArray &content)
    {
        const QString file = path("files") + u'/' + QString::fromLatin1(name);
        quillet::test::writeFile(file, content);
        return file;
    }

    // The socket exists before the running editor is up to answer; in the sanitizer build on a
    // busy machine that can take longer than a later launch waits, so tests wait until a
    // "--toggle" is answered before handing over what they check.
    bool answersRequests()
    {
        return quillet::test::waitUntil(
            [&] {
                QProcess probe;
                start(probe, {QStringLiteral("--toggle")});
                return quillet::test::waitForFinished(probe, 10s) && probe.exitCode() == 0;
            },
            60s);
    }

    void start(QProcess &process, const QStringList &arguments, const QByteArray &startupId = {})
    {
        QProcessEnvironment launchEnvironment = environment;
        if (!startupId.isEmpty())
            launchEnvironment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromUtf8(startupId));
        process.setProcessEnvironment(launchEnvironment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(QUILLET_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // The file URLs of the session's tabs, in tab order, one a line.
    std::string sessionFileURLs() const
    {
        const QByteArray json = quillet::test::readFile(path("data") + QStringLiteral("/Quillet/session.json"));
        QStringList urls;
        for (const QJsonValue &tab : QJsonDocument::fromJson(json).object().value(QStringLiteral("tabs")).toArray()) {
            if (tab.toObject().contains(QStringLiteral("fileURL")))
                urls.append(tab.toObject().value(QStringLiteral("fileURL")).toString());
        }
        return urls.join(u'\n').toStdString();
    }

    // The environment of a launch where no display can be opened: none is named (X11), or the
    // Wayland display named is not there, in a Wayland session.
    QProcessEnvironment withoutDisplay(bool wayland) const
    {
        QProcessEnvironment launchEnvironment = environment;
        launchEnvironment.remove(QStringLiteral("DISPLAY"));
        if (wayland) {
            launchEnvironment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            launchEnvironment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
            launchEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wrong"));
        } else {
            launchEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));
            launchEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        return launchEnvironment;
    }

    void startWithTheKeyboard(quillet::test::X11TestClient &user, const QString &file, std::uint32_t &pid);
    void previewWithTheWebEngineAndQuit();

    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess first;
};

} // namespace

TEST_F(LaunchTest, OpensFilesAsTabsTakesALaterLaunchsFileAndSavesTheSessionOnSigterm)
{
    const QString a = writeUserFile("a.txt", "alpha\n");
    const QString b = writeUserFile("b.md", "# beta\n");
    const QString c = writeUserFile("c.txt", "gamma\n");

    start(first, {a, b});
    ASSERT_TRUE(quillet::test::waitUntil([&] { return QFile::exists(path("run") + QStringLiteral("/quillet.socket")); },
                                         10s));
    ASSERT_TRUE(answersRequests()) << "the running editor takes no requests";

    QProcess second;
    start(second, {c});
    ASSERT_TRUE(quillet::test::waitForFinished(second, 10s));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // Well within the session's one-second save delay after the third file opened: only the
    // shut-down writes it.
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(quillet::test::waitForFinished(first, 10s));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    const QStringList expected{QUrl::fromLocalFile(a).toString(), QUrl::fromLocalFile(b).toString(),
                               QUrl::fromLocalFile(c).toString()};
    EXPECT_EQ(sessionFileURLs(), expected.join(u'\n').toStdString());
}

// A later launch that hands its request to the running Quillet ends without a word.
TEST_F(LaunchTest, ALaunchThatHandsItsRequestOverEndsQuietly)
{
    const QString notes = writeUserFile("notes.txt", "notes\n");
    start(first, {});
    ASSERT_TRUE(quillet::test::waitUntil([&] { return QFile::exists(path("run") + QStringLiteral("/quillet.socket")); },
                                         10s));
    ASSERT_TRUE(answersRequests()) << "the running editor takes no requests";
    for (const QStringList &arguments : {QStringList{"--toggle"}, QStringList{"--clipboard"}, QStringList{notes}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        QProcess later;
        later.setProcessEnvironment(environment);
        later.start(QStringLiteral(QUILLET_EXECUTABLE), arguments);
        ASSERT_TRUE(quillet::test::waitForFinished(later, 10s));
        EXPECT_EQ(later.exitCode(), 0);
        const QByteArray error = later.readAllStandardError();
        EXPECT_FALSE(error.contains("QEventLoop")) << error.toStdString();
    }
}

// Asked for its usage or version, Quillet prints it and ends without a display; an option it
// does not know is refused, with or without a display. None of them starts Quillet.
TEST_F(LaunchTest, PrintsTheUsageOrTheVersionAndRefusesAnUnknownOptionWithoutStarting)
{
    const struct
    {
        QStringList arguments;
        bool needsDisplay;
        int exitCode;
        QByteArray output; // on the standard output, else on the standard error
        bool onError;
    } cases[] = {
        {{"--help"}, false, 0, "Usage: quillet [--toggle | --clipboard] [FILE...] [-- FILE...]\n", false},
        {{"-h", "notes.txt"}, false, 0, "  --clipboard   show or hide it with the clipboard tab\n", false},
        {{"--toggle", "--version", "--help"}, false, 0, "Quillet " QUILLET_EXPECTED_VERSION "\n", false},
        {{"--verbose", "notes.txt"}, true, 2, "quillet: unknown option --verbose", true},
        {{"--toggle", "-x"}, true, 2, "unknown option -x", true},
        {{"--bogus"}, false, 2, "quillet: unknown option --bogus", true},
        {{"-platform", "xcb", "notes.txt", "-x"}, false, 2, "quillet: unknown option -x", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcessEnvironment launchEnvironment = environment;
        if (!c.needsDisplay) {
            launchEnvironment.remove(QStringLiteral("DISPLAY"));
            launchEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));
            launchEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        QProcess launch;
        launch.setProcessEnvironment(launchEnvironment);
        launch.start(QStringLiteral(QUILLET_EXECUTABLE), c.arguments);
        ASSERT_TRUE(quillet::test::waitForFinished(launch, 10s));
        EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(launch.exitCode(), c.exitCode);
        const QByteArray output = launch.readAllStandardOutput();
        const QByteArray error = launch.readAllStandardError();
        EXPECT_TRUE((c.onError ? error : output).contains(c.output)) << output.toStdString() << error.toStdString();
        if (c.onError)
            EXPECT_TRUE(output.isEmpty()) << output.toStdString();
        else
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_FALSE(QFile::exists(path("run") + QStringLiteral("/quillet.socket"))) << "Quillet started";
        EXPECT_FALSE(QFile::exists(path("data") + QStringLiteral("/Quillet"))) << "Quillet started";
    }
}

// Where no display can be opened and no Quillet runs, a launch has nothing to hand its request
// to and cannot start either: it says so in one line and fails, whatever it asks, and leaves
// nothing behind that a later launch would take for a running Quillet.
TEST_F(LaunchTest, WithoutARunningQuilletOrADisplayALaunchSaysSoAndFails)
{
    const QString notes = writeUserFile("notes.txt", "notes\n");
    for (const bool wayland : {false, true}) {
        for (const QStringList &arguments : {QStringList{"--toggle"}, QStringList{"--clipboard"}, QStringList{notes},
                                             QStringList{}}) {
            SCOPED_TRACE((wayland ? "WAYLAND_DISPLAY=wrong " : "no DISPLAY ") + arguments.join(u' ').toStdString());
            QProcess launch;
            launch.setProcessEnvironment(withoutDisplay(wayland));
            launch.start(QStringLiteral(QUILLET_EXECUTABLE), arguments);
            ASSERT_TRUE(quillet::test::waitForFinished(launch, 10s));
            EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit) << "ended by signal " << launch.exitCode();
            EXPECT_EQ(launch.exitCode(), 1);
            const QByteArray error = launch.readAllStandardError();
            EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
            EXPECT_TRUE(error.startsWith("quillet: Quillet is not running, and it cannot start here: no display can be "
                                         "opened"))
                << error.toStdString();
            EXPECT_TRUE(error.contains(wayland ? "WAYLAND_DISPLAY is \"wrong\"" : "DISPLAY is not set")) << error.toStdString();
            EXPECT_EQ(launch.readAllStandardOutput(), QByteArray());
            EXPECT_EQ(QDir(path("run")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
        }
    }
}

// Tabs that an older version kept below the home folder come along: below the home folder that
// $HOME names, which the user database may not know.
TEST_F(LaunchTest, TheSessionOfAnOlderVersionComesFromTheHomeFolderThatHomeNames)
{
    const QString legacyFolder = path("home") + QStringLiteral("/Library/Application Support/Quillet");
    ASSERT_TRUE(QDir().mkpath(legacyFolder));
    const QString legacy = legacyFolder + QStringLiteral("/session.json");
    quillet::test::writeFile(legacy, R"({"tabs": [{"id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "name": "Old notes",
        "content": "kept by an older version", "language": "plain", "languageLocked": false, "cursorPosition": 0}]})");

    start(first, {});
    ASSERT_TRUE(quillet::test::waitUntil([&] { return QFile::exists(path("run") + QStringLiteral("/quillet.socket")); },
                                         10s));
    ASSERT_TRUE(answersRequests()) << "the running editor takes no requests";
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(quillet::test::waitForFinished(first, 10s));
    EXPECT_FALSE(QFile::exists(legacy)) << "the old session was not taken";
    EXPECT_TRUE(quillet::test::readFile(path("data") + QStringLiteral("/Quillet/session.json")).contains("kept by an older version"));
}

// What users met in place of Quillet's data files, one at each: a launch that once never
// showed its window (filling its memory from /dev/zero, or waiting on a pipe) or copied
// gigabytes beside the data. Each is left as it is, the session that could not be read is moved
// aside as it is, and the launch is up at once and saves the session it starts anew.
TEST_F(LaunchTest, DataFilesThatCannotBeReadAreLeftAsTheyAreAndTheLaunchGoesOn)
{
    const QString data = path("data") + QStringLiteral("/Quillet/");
    const QList<quillet::test::UnusableFile> kinds = quillet::test::unusableFiles(path("elsewhere"), 1'999'999'999);
    const auto kind = [&kinds](const char *label) {
        return *std::find_if(kinds.cbegin(), kinds.cend(), [label](const auto &k) { return qstrcmp(k.label, label) == 0; });
    };
    const struct
    {
        QString path;
        quillet::test::UnusableFile kind;
        QString keptAt;
    } cases[] = {
        {data + QStringLiteral("clipboard.json"), kind("link to /dev/zero"), data + QStringLiteral("clipboard.json")},
        {data + QStringLiteral("session.json"), kind("link to a file over the limit"), data + QStringLiteral("session.json.bak")},
        {path("config") + QStringLiteral("/Quillet/defaults.json"), kind("link to /dev/zero"),
         path("config") + QStringLiteral("/Quillet/defaults.json")},
        {data + QStringLiteral("recent-files.json"), kind("folder"), data + QStringLiteral("recent-files.json")},
        {path("cache") + QStringLiteral("/Quillet/detected-languages.json"), kind("FIFO"),
         path("cache") + QStringLiteral("/Quillet/detected-languages.json")},
    };
    for (const auto &c : cases)
        c.kind.make(c.path);

    start(first, {});
    ASSERT_TRUE(quillet::test::waitUntil([&] { return QFile::exists(path("run") + QStringLiteral("/quillet.socket")); },
                                         10s));
    ASSERT_TRUE(answersRequests()) << "the running editor takes no requests";
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(quillet::test::waitForFinished(first, 10s));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_TRUE(c.kind.isAsMade(c.keptAt));
    }
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("clipboard.json.bak")));
    EXPECT_TRUE(QFileInfo(data + QStringLiteral("session.json")).isFile()) << "the new session";
}

namespace {

class LaunchUnderWindowManagerTest : public LaunchTest
{
protected:
    void SetUp() override
    {
        LaunchTest::SetUp();
        ASSERT_TRUE(user.isConnected()) << "needs an X11 session";
        ASSERT_TRUE(windowManager.start()) << "metacity did not start";
    }

    std::vector<xcb_window_t> clients() const
    {
        return X11WindowManager::clientsOf(user.connection(), user.root(),
                                                static_cast<std::uint32_t>(first.processId()));
    }

    xcb_window_t activeWindow() const
    {
        const quillet::X11Properties::Reply active = quillet::X11Properties::read(
            user.connection(), user.root(), user.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
        if (!active || xcb_get_property_value_length(active.get()) != 4)
            return XCB_WINDOW_NONE;
        return *static_cast<const xcb_window_t *>(xcb_get_property_value(active.get()));
    }

    quillet::test::X11TestClient user;
    quillet::test::X11WindowManager windowManager{user};
};

} // namespace

// The window manager keeps an alert above the window it belongs to, and the taskbar lists no
// entry of its own for it.
TEST_F(LaunchUnderWindowManagerTest, AnAlertBelongsToTheEditorWindowAndHasNoTaskbarEntry)
{
    const QString file = writeUserFile("notes.txt", "first\n");
    start(first, {file});
    ASSERT_TRUE(quillet::test::waitUntil([&] { return clients().size() == 1; }, 10s)) << "no editor window";
    const xcb_window_t editor = clients().front();

    // A change typed into the file's tab, then a change on disk: Quillet asks which to keep.
    ASSERT_TRUE(quillet::test::waitUntil([&] { return activeWindow() == editor && user.hasInputFocus(editor); }, 15s))
        << "the editor window did not become active";
    user.tap(XK_x);
    // The tab holds the change once the session does; on a busy machine the key takes a while.
    ASSERT_TRUE(quillet::test::waitUntil(
        [&] { return quillet::test::readFile(path("data") + QStringLiteral("/Quillet/session.json")).contains("xfirst"); },
        15s))
        << "the typed key did not reach the tab";
    quillet::test::writeFile(file, "second\n");

    ASSERT_TRUE(quillet::test::waitUntil([&] { return clients().size() == 2; }, 10s)) << "no alert";
    const std::vector<xcb_window_t> windows = clients();
    const xcb_window_t alert = windows[0] == editor ? windows[1] : windows[0];
    EXPECT_EQ(X11WindowManager::transientFor(user.connection(), alert), editor);
    const std::vector<xcb_atom_t> state = X11WindowManager::netWmState(user.connection(), alert);
    EXPECT_NE(std::find(state.cbegin(), state.cend(), user.atom("_NET_WM_STATE_SKIP_TASKBAR")), state.cend());
}

// The first preview of a run brings the web engine in; the editor window stays on the screen all
// along, the same window in the same place of the taskbar's list, and the page is painted.
TEST_F(LaunchUnderWindowManagerTest, TheFirstPreviewKeepsTheWindowOnScreenAndInItsPlace)
{
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    start(first, {writeUserFile("notes.md", "# Notes\n\nSome *text*.\n")});
    ASSERT_TRUE(quillet::test::waitUntil([&] { return clients().size() == 1; }, 10s)) << "no editor window";
    const xcb_window_t editor = clients().front();
    // Another application opened since, after the editor in the taskbar.
    ASSERT_TRUE(windowManager.typeIntoOtherApplication("abc"));
    const std::optional<quillet::test::X11TestClient::Frame> frame = user.frameOf(editor);
    ASSERT_TRUE(frame.has_value());
    user.click(frame->x + frame->width / 2, frame->y + frame->height / 2);
    ASSERT_TRUE(quillet::test::waitUntil([&] { return user.hasInputFocus(editor); }, 10s)) << "the editor took no keys";
    const std::vector<xcb_window_t> taskbar = X11WindowManager::clientList(user.connection(), user.root());
    ASSERT_EQ(taskbar.size(), 2u);

    user.typeCombination({XK_Control_L, XK_Shift_L}, XK_p);
    const auto pid = static_cast<std::uint32_t>(first.processId());
    // The heading's dark text on the page's light ground, in the right half of the window, below
    // the menus, the toolbar and the tabs. (While a window is being made anew, the screen shows
    // black there.)
    const auto pagePainted = [&] {
        const std::optional<quillet::test::X11TestClient::Frame> now = user.frameOf(editor);
        if (!now)
            return false;
        int dark = 0;
        int light = 0;
        for (int y = now->y + 100; y < now->y + 220; y += 4) {
            for (int x = now->x + now->width / 2 + 10; x < now->x + now->width - 10; x += 4) {
                const std::optional<std::uint32_t> pixel = user.pixelAt(x, y);
                const int lightness = pixel ? QColor::fromRgb(*pixel).lightness() : 0;
                dark += lightness < 100 ? 1 : 0;
                light += lightness > 200 ? 1 : 0;
            }
        }
        return dark > 0 && light > dark * 4;
    };
    bool alwaysShown = true;
    bool listKept = true;
    const bool painted = quillet::test::waitUntil(
        [&] {
            alwaysShown = alwaysShown && user.isViewable(editor);
            listKept = listKept && X11WindowManager::clientList(user.connection(), user.root()) == taskbar;
            const bool pageProcess = !quillet::test::readFile(QStringLiteral("/proc/%1/task/%1/children").arg(pid)).trimmed().isEmpty();
            return pageProcess && pagePainted();
        },
        30s);
    EXPECT_TRUE(painted) << "the page was not painted in the editor window";
    EXPECT_TRUE(alwaysShown && user.isViewable(editor)) << "the editor window went off the screen";
    EXPECT_TRUE(listKept && X11WindowManager::clientList(user.connection(), user.root()) == taskbar)
        << "the editor window is no longer where it was in the taskbar's list";
    const std::optional<quillet::test::X11TestClient::Frame> after = user.frameOf(editor);
    EXPECT_TRUE(after && after->x == frame->x && after->y == frame->y) << "the editor window moved";
}

// A FIFO that nobody writes to, handed over by a second launch, once blocked the running
// editor for good; it must refuse the path and go on taking files.
TEST_F(LaunchTest, AHandedOverFifoNeitherBlocksTheRunningEditorNorOpens)
{
    const QString fifo = path("files") + QStringLiteral("/pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString c = writeUserFile("c.txt", "gamma\n");

    start(first, {});
    ASSERT_TRUE(quillet::test::waitUntil([&] { return QFile::exists(path("run") + QStringLiteral("/quillet.socket")); },
                                         10s));
    ASSERT_TRUE(answersRequests()) << "the running editor takes no requests";
    for (const QString &file : {fifo, c}) {
        QProcess later;
        start(later, {file});
        ASSERT_TRUE(quillet::test::waitForFinished(later, 10s)) << qPrintable(file);
        EXPECT_EQ(later.exitCode(), 0) << qPrintable(file);
    }
    // The file after the FIFO opened and reached the session, so the editor was not stuck.
    const std::string expected = QUrl::fromLocalFile(c).toString().toStdString();
    EXPECT_TRUE(quillet::test::waitUntil([&] { return sessionFileURLs() == expected; }, 10s)) << sessionFileURLs();
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(quillet::test::waitForFinished(first, 10s));
    EXPECT_EQ(sessionFileURLs(), expected);
}

// Files that are not text, given at launch or handed over by a later one, open no tab: a NUL
// byte marks them, though it is valid UTF-8.
TEST_F(LaunchTest, FilesThatAreNotTextOpenNoTab)
{
    const QString nul = writeUserFile("nul.txt", QByteArray("abc\0def\n", 8));
    const QString utf16 = writeUserFile("utf16.txt", QByteArray("h\0i\0\n\0", 6));
    const QString archive = writeUserFile("archive.tar", QByteArray("notes.txt").leftJustified(10'240, '\0'));
    const QString c = writeUserFile("c.txt", "gamma\n");

    start(first, {nul, utf16, c});
    ASSERT_TRUE(quillet::test::waitUntil([&] { return QFile::exists(path("run") + QStringLiteral("/quillet.socket")); },
                                         10s));
    ASSERT_TRUE(answersRequests()) << "the running editor takes no requests";
    QProcess later;
    start(later, {archive});
    ASSERT_TRUE(quillet::test::waitForFinished(later, 10s));
    EXPECT_EQ(later.exitCode(), 0);

    const std::string expected = QUrl::fromLocalFile(c).toString().toStdString();
    EXPECT_TRUE(quillet::test::waitUntil([&] { return sessionFileURLs() == expected; }, 10s)) << sessionFileURLs();
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(quillet::test::waitForFinished(first, 10s));
    EXPECT_EQ(sessionFileURLs(), expected);
}

TEST_F(LaunchTest, LaterToggleLaunchesCallAndHideTheWindowWhileAnotherApplicationIsInUse)
{
    quillet::test::X11TestClient user;
    ASSERT_TRUE(user.isConnected());
    quillet::test::X11WindowManager windowManager(user);
    ASSERT_TRUE(windowManager.start());

    start(first, {});
    const auto pid = static_cast<std::uint32_t>(first.processId());
    ASSERT_TRUE(quillet::test::waitUntil([&] { return windowManager.activeProcess() == pid; }, 10s));
    ASSERT_TRUE(windowManager.typeIntoOtherApplication("abc"));
    windowManager.listenForStartupMessages();
    // Qt tells the running Quillet that its window lost the focus a moment after the fact; a
    // person takes longer than that to reach for the shortcut.
    quillet::test::processEventsFor(1s);

    const QByteArray startupId = "launcher/quillet/1-0-test_TIME" + QByteArray::number(windowManager.serverTime());
    const struct
    {
        const char *option;
        QByteArray startupId;
        bool shown;
    } launches[] = {
        {"--toggle", startupId, true},
        {"--toggle", {}, false},
        // A command that a hotkey daemon runs has no startup id.
        {"--clipboard", {}, true},
    };
    for (const auto &launch : launches) {
        SCOPED_TRACE(launch.option + (" " + launch.startupId.toStdString()));
        QProcess later;
        start(later, {QString::fromLatin1(launch.option)}, launch.startupId);
        ASSERT_TRUE(quillet::test::waitForFinished(later, 10s));
        EXPECT_EQ(later.exitCode(), 0);
        if (launch.shown)
            EXPECT_TRUE(quillet::test::waitUntil([&] { return windowManager.activeProcess() == pid; }));
        else
            EXPECT_TRUE(quillet::test::waitUntil([&] { return !windowManager.managesWindowOf(pid); }));
    }
    // The launcher's busy feedback ends with the window it waited for.
    EXPECT_TRUE(quillet::test::waitUntil(
        [&] { return windowManager.startupMessages().contains("remove: ID=\"" + startupId + "\""); }))
        << windowManager.startupMessages().join('|').toStdString();
}

// Launches that only hand their request to the running Quillet need no display: a script, a
// terminal over ssh, or a wrong WAYLAND_DISPLAY still shows and hides its window and opens files
// in it.
TEST_F(LaunchUnderWindowManagerTest, ALaterLaunchHandsItsRequestOverWhereItCanOpenNoDisplay)
{
    const QString notes = writeUserFile("notes.txt", "notes\n");
    start(first, {});
    const auto pid = static_cast<std::uint32_t>(first.processId());
    // Its window is up once it takes requests.
    ASSERT_TRUE(quillet::test::waitUntil([&] { return windowManager.activeProcess() == pid; }, 10s));
    const struct
    {
        bool wayland;
        QStringList arguments;
        bool shown;
    } launches[] = {
        {false, {"--toggle"}, false},
        {true, {"--clipboard"}, true},
        {true, {"--toggle"}, false},
        {false, {notes}, true},
    };
    for (const auto &launch : launches) {
        SCOPED_TRACE((launch.wayland ? "WAYLAND_DISPLAY=wrong " : "no DISPLAY ") + launch.arguments.join(u' ').toStdString());
        QProcess later;
        later.setProcessEnvironment(withoutDisplay(launch.wayland));
        later.start(QStringLiteral(QUILLET_EXECUTABLE), launch.arguments);
        ASSERT_TRUE(quillet::test::waitForFinished(later, 10s));
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit) << "ended by signal " << later.exitCode();
        EXPECT_EQ(later.exitCode(), 0);
        EXPECT_EQ(later.readAllStandardError(), QByteArray());
        if (launch.shown)
            EXPECT_TRUE(quillet::test::waitUntil([&] { return windowManager.activeProcess() == pid; }));
        else
            EXPECT_TRUE(quillet::test::waitUntil([&] { return !windowManager.managesWindowOf(pid); }));
    }
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(quillet::test::waitForFinished(first, 10s));
    EXPECT_EQ(sessionFileURLs(), QUrl::fromLocalFile(notes).toString().toStdString());
}

// Starts the editor (as `first`) with the file and clicks into its text, so that keys reach
// the editor.
void LaunchTest::startWithTheKeyboard(quillet::test::X11TestClient &user, const QString &file, std::uint32_t &pid)
{
    // In the sanitizer build, the web engine's software GL driver leaves allocations that no
    // suppression can name (see tests/app/CMakeLists.txt); the other launches keep the leak check.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    start(first, {file});
    pid = static_cast<std::uint32_t>(first.processId());
    std::optional<quillet::test::X11TestClient::Frame> window;
    ASSERT_TRUE(quillet::test::waitUntil([&] { return (window = user.viewableWindowOf(pid)).has_value(); }, 10s))
        << "no editor window";
    user.click(window->x + window->width / 2, window->y + window->height / 2);
    ASSERT_TRUE(quillet::test::waitUntil([&] { return user.hasInputFocus(window->window); }, 10s))
        << "the editor window did not take the keyboard";
}

// Opens a Markdown file in the real executable, turns its preview on with Ctrl+Shift+P, waits
// until the web engine is loaded and its page process runs, then quits with SIGTERM.
void LaunchTest::previewWithTheWebEngineAndQuit()
{
    quillet::test::X11TestClient user;
    ASSERT_TRUE(user.isConnected());
    const QString file = writeUserFile("notes.md", "# Notes\n\nSome *text*.\n");
    std::uint32_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(startWithTheKeyboard(user, file, pid));
    const QString maps = QStringLiteral("/proc/%1/maps").arg(pid);
    EXPECT_FALSE(quillet::test::readFile(maps).contains("libQt6WebEngineCore"));

    user.typeCombination({XK_Control_L, XK_Shift_L}, XK_p);
    // The loader maps the module before the libraries it needs, so each is waited for: on a cold
    // disk cache the web engine's library comes a while after the module.
    EXPECT_TRUE(quillet::test::waitUntil([&] { return quillet::test::readFile(maps).contains("quillet-webpreview.so"); }, 15s));
    EXPECT_TRUE(quillet::test::waitUntil([&] { return quillet::test::readFile(maps).contains("libQt6WebEngineCore"); }, 15s));
    // The page's renderer runs in a process of its own, started for the page.
    const auto hasChildProcess = [&] {
        return !quillet::test::readFile(QStringLiteral("/proc/%1/task/%1/children").arg(pid)).trimmed().isEmpty();
    };
    EXPECT_TRUE(quillet::test::waitUntil(hasChildProcess, 20s));
    EXPECT_EQ(first.state(), QProcess::Running);
    // With the web engine loaded late, quitting still ends the process.
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(quillet::test::waitForFinished(first, 15s));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// The web engine is not part of a launch: it loads, from the module beside the executable,
// when the first preview opens, and the preview's page process starts.
TEST_F(LaunchTest, TheWebEngineLoadsOnlyWithTheFirstPreview)
{
    previewWithTheWebEngineAndQuit();
}

// The web engine ends the process that starts it as root with its sandbox; the tests' own
// switch off (QTWEBENGINE_DISABLE_SANDBOX) is left out here, as a user's launch would have it.
// As root the engine starts without its sandbox and the editor lives on.
TEST_F(LaunchTest, WithoutTheSandboxSwitchThePreviewOpensAndTheEditorLivesOn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "as root only: elsewhere the sandbox starts where user namespaces are allowed";
    environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    previewWithTheWebEngineAndQuit();
}

namespace {

// The processor time of a thread of the process with this name (as /proc cuts it), in clock ticks.
long threadTicks(std::uint32_t pid, const QByteArray &name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (quillet::test::readFile(tasks.filePath(task) + QStringLiteral("/comm")).trimmed() != name)
            continue;
        // After the name in parentheses: state is field 3, utime field 14 and stime field 15.
        const QByteArray stat = quillet::test::readFile(tasks.filePath(task) + QStringLiteral("/stat"));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : 0;
    }
    return 0;
}

} // namespace

// A document whose conversion takes minutes: quitting does not wait for it, and the
// single-instance lock goes with the process, so the next launch is the running editor.
TEST_F(LaunchTest, QuittingWaitsForNoConversionAndTheNextLaunchRuns)
{
    quillet::test::X11TestClient user;
    ASSERT_TRUE(user.isConnected());
    // A line of brackets in a Markdown code block: highlight.js's Markdown grammar spends
    // minutes on it inside regular expressions.
    const QString file = writeUserFile(
        "slow.md", "# Slow\n\n```markdown\n" + QByteArray(100'000, '[') + "\n```\n");
    std::uint32_t pid = 0;
    ASSERT_NO_FATAL_FAILURE(startWithTheKeyboard(user, file, pid));
    user.typeCombination({XK_Control_L, XK_Shift_L}, XK_p);
    // The conversion is under way once the renderer's thread has used half a second.
    ASSERT_TRUE(quillet::test::waitUntil([&] { return threadTicks(pid, "Quillet.Markdow") >= sysconf(_SC_CLK_TCK) / 2; }, 30s));

    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(15000)) << "quitting waited for the conversion";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    QProcess next;
    start(next, {});
    const auto nextPid = static_cast<std::uint32_t>(next.processId());
    EXPECT_TRUE(quillet::test::waitUntil([&] { return user.viewableWindowOf(nextPid).has_value(); }, 30s))
        << "the next launch did not become the running editor";
    next.kill();
    next.waitForFinished();
}
