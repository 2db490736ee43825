// The real application under Xvfb: type into two split panes, quit, launch again, and find the
// panes, tabs, texts and cursors as they were.
#include "fakes/SessionFiles.h"
#include "model/LayoutNode.h"
#include "model/PaneNodeData.h"
#include "model/SessionData.h"
#include "model/SplitNodeData.h"
#include "support/TestSupport.h"
#include "support/X11TestClient.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

class AppRestoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(user.isConnected()) << "needs an X server";
        ASSERT_TRUE(dir.isValid());
        for (const char *folder : {"data/Quillet", "config/Quillet", "run"})
            QDir(dir.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Without the clipboard tab, which would otherwise be in front in the last pane.
        test::writeFile(dir.filePath(QStringLiteral("config/Quillet/defaults.json")), R"({"clipboardEnabled": false})");
    }

    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    }

    QString sessionPath() const { return dir.filePath(QStringLiteral("data/Quillet/session.json")); }

    // Starts Quillet and waits for its window.
    test::X11TestClient::Frame launch()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(QUILLET_EXECUTABLE), {});
        EXPECT_TRUE(app.waitForStarted());
        std::optional<test::X11TestClient::Frame> frame;
        EXPECT_TRUE(test::waitUntil([&] { return (frame = user.viewableWindowOf(static_cast<std::uint32_t>(app.processId()))).has_value(); },
                                    20s));
        // The window maps before it has painted and taken the keyboard; keys typed before then
        // are lost, which a busy machine makes likely.
        if (frame) {
            EXPECT_TRUE(test::waitUntil([&] { return user.hasInputFocus(frame->window); }))
                << "the window did not take the keyboard";
        }
        return frame.value_or(test::X11TestClient::Frame{});
    }

    // Asks Quillet to quit as the session manager would, once it has taken in what was typed
    // (its session holds each of the texts), and reads what it saved.
    SessionData quit(const QStringList &typed = {})
    {
        for (const QString &text : typed) {
            EXPECT_TRUE(test::waitUntil([&] { return test::readFile(sessionPath()).contains(text.toUtf8()); }))
                << "the session never held " << qPrintable(text);
        }
        app.terminate();
        EXPECT_TRUE(test::waitForFinished(app));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
        const std::optional<SessionData> session = SessionData::fromJson(test::readFile(sessionPath()));
        EXPECT_TRUE(session.has_value());
        return session.value_or(SessionData());
    }

    void type(const char *letters)
    {
        for (const char *c = letters; *c; ++c)
            user.tap(static_cast<xcb_keysym_t>(*c));
        user.sync();
    }

    static const TabData *find(const SessionData &session, const QUuid &id)
    {
        for (const TabData &tab : session.tabs) {
            if (tab.id == id)
                return &tab;
        }
        return nullptr;
    }

    QTemporaryDir dir;
    test::X11TestClient user;
    QProcess app;
};

TEST_F(AppRestoreTest, TextAndCursorsOfSplitPanesComeBackAtTheNextLaunch)
{
    // An earlier run left two panes side by side, the keyboard in the left one.
    const TabData left = test::storedScratchTab(QStringLiteral("hello world"), 5);
    const TabData right = test::storedScratchTab(QStringLiteral("second pane"), 6);
    SessionData earlier;
    earlier.tabs = {left, right};
    earlier.selectedTabID = left.id;
    earlier.layout = LayoutNode::split(SplitNodeData{QStringLiteral("horizontal"), 0.5,
                                                     LayoutNode::pane(PaneNodeData{{left.id}, left.id, false}),
                                                     LayoutNode::pane(PaneNodeData{{right.id}, right.id, false})});
    test::writeFile(sessionPath(), earlier.toJson());

    // First run: typed at the restored cursor of the left pane, then at the end of the right one.
    const test::X11TestClient::Frame window = launch();
    ASSERT_GT(window.width, 0);
    type("x");
    user.click(window.x + window.width * 3 / 4, window.y + window.height - 40);
    type("y");
    const SessionData first = quit({QStringLiteral("hellox world"), QStringLiteral("second paney")});

    ASSERT_NE(find(first, left.id), nullptr);
    ASSERT_NE(find(first, right.id), nullptr);
    EXPECT_EQ(find(first, left.id)->content, QStringLiteral("hellox world"));
    EXPECT_EQ(find(first, left.id)->cursorPosition, 6);
    EXPECT_EQ(find(first, right.id)->content, QStringLiteral("second paney"));
    EXPECT_EQ(find(first, right.id)->cursorPosition, 12);
    ASSERT_TRUE(first.layout.has_value());
    ASSERT_TRUE(first.layout->isSplit());
    EXPECT_EQ(first.layout->splitData()->orientation, QStringLiteral("horizontal"));
    EXPECT_EQ(first.layout->splitData()->first.paneData()->tabIDs, QList<QUuid>{left.id});
    EXPECT_EQ(first.layout->splitData()->second.paneData()->tabIDs, QList<QUuid>{right.id});

    // Second run: the keyboard is back in the left pane at its cursor, and the right pane's
    // cursor, which its view restored, is saved again as it was.
    launch();
    type("z");
    const SessionData second = quit({QStringLiteral("helloxz world")});
    EXPECT_EQ(find(second, left.id)->content, QStringLiteral("helloxz world"));
    EXPECT_EQ(find(second, left.id)->cursorPosition, 7);
    EXPECT_EQ(find(second, right.id)->content, QStringLiteral("second paney"));
    EXPECT_EQ(find(second, right.id)->cursorPosition, 12);
    EXPECT_EQ(second.layout, first.layout);
    EXPECT_EQ(second.tabs.size(), 2);
}

// A frame saved far larger than any screen (on a larger screen, or edited by hand) once made a
// window of 32767 x 32767, whose backing store got the application killed.
TEST_F(AppRestoreTest, AWindowFrameSavedFarLargerThanTheScreenOpensWithinIt)
{
    QWidget earlier;
    earlier.setGeometry(-20000, -20000, 32767, 32767);
    const QByteArray frame = earlier.saveGeometry().toBase64();
    test::writeFile(dir.filePath(QStringLiteral("config/Quillet/defaults.json")),
                    R"({"clipboardEnabled": false, "EditorWindow": {"data": ")" + frame + R"("}})");

    const test::X11TestClient::Frame window = launch();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_GT(window.width, 500) << "the saved frame was taken, not the first launch's 500 x 600";
    EXPECT_LE(window.width, screen.width());
    EXPECT_LE(window.height, screen.height());
    EXPECT_TRUE(screen.intersects(QRect(window.x, window.y, window.width, window.height)))
        << window.x << ", " << window.y << " " << window.width << " x " << window.height;
    quit();
}

// Languages of unlocked tabs are detected after the window is up; quitting before the detector
// is through must neither hang nor lose anything, also with 10 MB of text in more tabs than the
// tab bar shows at once. The keyboard is in the selected tab from the start: the tab bar's
// scroll arrows once took it.
TEST_F(AppRestoreTest, QuitsCleanlyWhileLanguagesAreStillBeingDetected)
{
    constexpr int kTabs = 20;
    constexpr qsizetype kTabLength = 500'000;
    const QString code = QStringLiteral("def fibonacci(n):\n    a, b = 0, 1\n    for _ in range(n):\n"
                                        "        a, b = b, a + b\n    return a\n\nprint(fibonacci(30))\n");
    SessionData earlier;
    QList<QUuid> ids;
    for (int i = 0; i < kTabs; ++i) {
        TabData data = test::storedScratchTab(code.repeated(kTabLength / code.size() + 1).left(kTabLength - i), 0);
        data.name = QStringLiteral("def fibonacci(n):");
        data.languageLocked = false;
        earlier.tabs.append(data);
        ids.append(data.id);
    }
    earlier.selectedTabID = ids.constLast();
    earlier.layout = LayoutNode::pane(PaneNodeData{ids, ids.constLast(), false});
    test::writeFile(sessionPath(), earlier.toJson());

    ASSERT_GT(launch().width, 0);
    type("m");
    const SessionData saved = quit({QStringLiteral("mdef fibonacci")});
    ASSERT_EQ(saved.tabs.size(), earlier.tabs.size());
    for (qsizetype i = 0; i < saved.tabs.size(); ++i) {
        const QString expected = (i == kTabs - 1 ? QStringLiteral("m") : QString()) + earlier.tabs.at(i).content;
        EXPECT_EQ(saved.tabs.at(i).id, earlier.tabs.at(i).id);
        EXPECT_TRUE(saved.tabs.at(i).content == expected) << "tab " << i << " begins with "
                                                          << qPrintable(saved.tabs.at(i).content.toString().left(10));
        EXPECT_FALSE(saved.tabs.at(i).languageLocked);
    }
}

} // namespace
