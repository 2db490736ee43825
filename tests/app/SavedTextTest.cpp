// Files edited in the real editor under a window manager, after another application was in use:
// each handed over as `quillet FILE`, its keys typed through XTest as a person types them, and
// the bytes Ctrl+S writes. A lone "\r" line break never ends up directly before a "\n" one (the
// file would read back a line short, and so would the session that SIGTERM writes), and a file's
// byte-order mark stays first, whatever is typed at the start of its text.
#include "model/SessionData.h"
#include "platform/x11/X11Properties.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"
#include "support/X11WindowManager.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

// A key as typed: the modifiers held while the key is tapped, that many times.
struct Key
{
    std::vector<xcb_keysym_t> modifiers;
    xcb_keysym_t key;
    int times = 1;
};

// A file's bytes, the keys typed into its tab and the bytes Ctrl+S then writes.
struct SavedCase
{
    const char *name;
    QByteArray before;
    std::vector<Key> keys;
    QByteArray after;
};

std::string printable(const QByteArray &bytes)
{
    return bytes.toPercentEncoding(" .()'#").toStdString();
}

const std::vector<xcb_keysym_t> kNone;
const std::vector<xcb_keysym_t> kCtrl{XK_Control_L};
const std::vector<xcb_keysym_t> kShift{XK_Shift_L};
const std::vector<xcb_keysym_t> kAlt{XK_Alt_L};

class SavedTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(user.isConnected()) << "needs an X11 session";
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::makeTemporaryHome(dir.path(), environment));
        // A bus of its own: the desktop's portals would take the keyboard to confirm shortcuts.
        ASSERT_TRUE(bus.start()) << "no private session bus";
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("files")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("config/Quillet")));
        // Without the clipboard tab, which would otherwise take the keyboard at the first launch.
        test::writeFile(dir.filePath(QStringLiteral("config/Quillet/defaults.json")), R"({"clipboardEnabled": false})");
        ASSERT_TRUE(windowManager.start()) << "metacity did not start";
        ASSERT_TRUE(windowManager.typeIntoOtherApplication("notes")) << "the other application took no keys";
    }

    void TearDown() override
    {
        if (editor.state() != QProcess::NotRunning) {
            editor.kill();
            editor.waitForFinished();
        }
    }

    QString writeUserFile(const char *name, const QByteArray &bytes) const
    {
        const QString file = dir.filePath(QStringLiteral("files/") + QString::fromLatin1(name));
        test::writeFile(file, bytes);
        return file;
    }

    void start(QProcess &process, const QStringList &arguments) const
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(QUILLET_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // The editor's window that the window manager manages, where it is on the screen.
    std::optional<test::X11TestClient::Frame> editorWindow() const
    {
        const auto pid = static_cast<std::uint32_t>(editor.processId());
        for (const xcb_window_t client : test::X11WindowManager::clientsOf(user.connection(), user.root(), pid)) {
            xcb_connection_t *connection = user.connection();
            const auto attributes = std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)>(
                xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, client), nullptr), &std::free);
            const auto geometry = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)>(
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, client), nullptr), &std::free);
            const auto origin = std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)>(
                xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, client, user.root(), 0, 0), nullptr),
                &std::free);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry && origin)
                return test::X11TestClient::Frame{origin->dst_x, origin->dst_y, geometry->width, geometry->height, client};
        }
        return std::nullopt;
    }

    // Starts the editor and clicks into its window, as a person does to type there.
    void launch(const QStringList &arguments)
    {
        ASSERT_NO_FATAL_FAILURE(start(editor, arguments));
        ASSERT_TRUE(test::waitUntil([&] { return (window = editorWindow()).has_value(); }, 20s)) << "no editor window";
        user.click(window->x + window->width / 2, window->y + window->height / 2);
        ASSERT_TRUE(test::waitUntil([&] { return user.hasInputFocus(window->window); }))
            << "the editor window did not take the keyboard";
    }

    QString windowTitle() const
    {
        const X11Properties::Reply reply = X11Properties::read(user.connection(), window->window, user.atom("_NET_WM_NAME"),
                                                               user.atom("UTF8_STRING"), 256);
        if (!reply)
            return {};
        return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                                 xcb_get_property_value_length(reply.get()));
    }

    // Hands the file to the running editor as a later `quillet FILE` does, and waits until its
    // tab is the one in front.
    void open(const QString &file)
    {
        QProcess later;
        ASSERT_NO_FATAL_FAILURE(start(later, {file}));
        ASSERT_TRUE(test::waitForFinished(later));
        ASSERT_NO_FATAL_FAILURE(waitForTabInFront(file));
    }

    // The editor opens the files of its command line after its window shows: keys typed before
    // would reach another tab.
    void waitForTabInFront(const QString &file) const
    {
        const QString name = QFileInfo(file).fileName();
        ASSERT_TRUE(test::waitUntil([&] { return windowTitle().startsWith(name); }))
            << "the tab of " << qPrintable(name) << " is not in front: " << qPrintable(windowTitle());
    }

    void type(const std::vector<Key> &keys)
    {
        for (const Key &key : keys) {
            for (int i = 0; i < key.times; ++i)
                user.typeCombination(key.modifiers, key.key);
        }
    }

    // Waits until the file holds the bytes; answers what it holds.
    QByteArray savedAs(const QString &file, const QByteArray &expected) const
    {
        test::waitUntil([&] { return test::readFile(file) == expected; });
        return test::readFile(file);
    }

    QString sessionPath() const { return dir.filePath(QStringLiteral("data/Quillet/session.json")); }

    // The text that the session keeps for the file's tab, for a failure's message.
    std::string savedTabText(const QString &file) const
    {
        const std::optional<SessionData> session = SessionData::fromJson(test::readFile(sessionPath()));
        if (!session)
            return "no session";
        for (const TabData &tab : session->tabs) {
            if (tab.fileURL == QUrl::fromLocalFile(file))
                return printable(tab.content.toString().toUtf8());
        }
        return "none";
    }

    // Hands each file to one running editor, types its keys, saves it and compares the bytes.
    void expectSavedAsTyped(const std::vector<SavedCase> &cases)
    {
        const QString first = writeUserFile("first.txt", "first\n");
        ASSERT_NO_FATAL_FAILURE(launch({first}));
        for (const SavedCase &c : cases) {
            SCOPED_TRACE(c.name);
            const QString file = writeUserFile(c.name, c.before);
            ASSERT_NO_FATAL_FAILURE(open(file));
            type(c.keys);
            type({{kCtrl, XK_s}});
            EXPECT_EQ(printable(savedAs(file, c.after)), printable(c.after));
        }
    }

    QTemporaryDir dir;
    test::PrivateSessionBus bus;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    test::X11TestClient user;
    test::X11WindowManager windowManager{user};
    QProcess editor;
    std::optional<test::X11TestClient::Frame> window;
};

} // namespace

// The edits leave an empty line between a "\r" break and a "\n" one: the line shown must be in
// the file Ctrl+S writes.
TEST_F(SavedTextTest, AnEmptyLineAfterALoneCarriageReturnIsSaved)
{
    expectSavedAsTyped({
        {"return.txt", "abc\rdef\nghi\n", {{kCtrl, XK_Home}, {kNone, XK_Down}, {kNone, XK_End}, {kNone, XK_Return}},
         "abc\rdef\n\nghi\n"},
        {"delete.txt", "abc\rX\ndef\n", {{kCtrl, XK_Home}, {kNone, XK_Down}, {kNone, XK_Home}, {kNone, XK_Delete}},
         "abc\n\ndef\n"},
        {"backspace.txt", "abc\rX\ndef\n",
         {{kCtrl, XK_Home}, {kNone, XK_Down}, {kNone, XK_Home}, {kShift, XK_End}, {kNone, XK_BackSpace}}, "abc\n\ndef\n"},
        {"cut-character.txt", "abc\rX\ndef\n",
         {{kCtrl, XK_Home}, {kNone, XK_Down}, {kNone, XK_Home}, {kShift, XK_Right}, {kCtrl, XK_x}}, "abc\n\ndef\n"},
        {"cut-line.txt", "AAA\rBBB\nCCC\n",
         {{kCtrl, XK_Home}, {kNone, XK_Down}, {kNone, XK_End}, {kShift, XK_Home}, {kCtrl, XK_x}}, "AAA\n\nCCC\n"},
        {"move-up.txt", "AAA\rBBB\nCCC\r\nDDD\n", {{kCtrl, XK_End}, {kAlt, XK_Up, 3}}, "AAA\n\nBBB\nCCC\r\nDDD"},
    });
}

// A new line takes the break that ends the line it is typed in.
TEST_F(SavedTextTest, ANewLineTakesTheBreakOfTheLineItIsTypedIn)
{
    expectSavedAsTyped({
        {"after-cr.txt", "aa\nbb\rcc", {{kCtrl, XK_Home}, {kNone, XK_Down}, {kNone, XK_End}, {kNone, XK_Return}}, "aa\nbb\r\rcc"},
        {"inside-cr.txt", "aa\nbb\rcc", {{kCtrl, XK_Home}, {kNone, XK_Down}, {kNone, XK_Right}, {kNone, XK_Return}},
         "aa\nb\rb\rcc"},
    });
}

// Not saved, the edit reaches the session at SIGTERM; the next launch shows the empty line and
// saves it.
TEST_F(SavedTextTest, AnEmptyLineAfterALoneCarriageReturnIsKeptAcrossARelaunch)
{
    const QString file = writeUserFile("unsaved.txt", "AAA\rBBB\nCCC\n");
    const QByteArray after = "AAA\n\nCCC\n";
    ASSERT_NO_FATAL_FAILURE(launch({file}));
    ASSERT_NO_FATAL_FAILURE(waitForTabInFront(file));
    type({{kCtrl, XK_Home}, {kNone, XK_Down}, {kNone, XK_End}, {kShift, XK_Home}, {kCtrl, XK_x}});
    // The session is written a second after a change.
    ASSERT_TRUE(test::waitUntil([&] {
        const QByteArray json = test::readFile(sessionPath());
        return json.contains("unsaved.txt") && !json.contains("BBB");
    }))
        << "the cut never reached the session; the file's tab there: " << savedTabText(file)
        << "\nwhile the window's title is " << qPrintable(windowTitle());
    editor.terminate();
    ASSERT_TRUE(test::waitForFinished(editor));
    const std::optional<SessionData> session = SessionData::fromJson(test::readFile(sessionPath()));
    ASSERT_TRUE(session);
    const auto tab = std::find_if(session->tabs.cbegin(), session->tabs.cend(),
                                  [&](const TabData &t) { return t.fileURL == QUrl::fromLocalFile(file); });
    ASSERT_NE(tab, session->tabs.cend());
    EXPECT_EQ(printable(tab->content.toString().toUtf8()), printable(after));

    ASSERT_NO_FATAL_FAILURE(launch({}));
    ASSERT_NO_FATAL_FAILURE(open(file));
    type({{kCtrl, XK_s}});
    EXPECT_EQ(printable(savedAs(file, after)), printable(after));
}

// Typed at the start of the text, or over all of it, text goes after the mark; the mark stays
// the file's first bytes.
TEST_F(SavedTextTest, TextTypedAtTheStartGoesAfterTheByteOrderMark)
{
    expectSavedAsTyped({
        {"start.py", "\xef\xbb\xbfprint(1)\n", {{kCtrl, XK_End}, {kCtrl, XK_Home}, {kNone, XK_BackSpace}, {kNone, XK_x}},
         "\xef\xbb\xbfxprint(1)\n"},
        {"line.py", "\xef\xbb\xbfprint(1)\n", {{kCtrl, XK_Home}, {kNone, XK_Return}, {kNone, XK_Up}, {kNone, XK_x}},
         "\xef\xbb\xbfx\nprint(1)\n"},
        {"everything.txt", "\xef\xbb\xbfone\ntwo\n", {{kCtrl, XK_a}, {kNone, XK_x}}, "\xef\xbb\xbfx"},
        {"moved.txt", "\xef\xbb\xbfone\ntwo\n", {{kCtrl, XK_Home}, {kAlt, XK_Down}}, "\xef\xbb\xbftwo\none\n"},
    });
}
