// Opening a file in its default application through the desktop's xdg-open, and learning when
// that did not happen: a stand-in xdg-open that ends as the real one does, no launcher at all,
// and the real xdg-open (where it is installed) in a session where it finds no application.
#include "platform/files/Workspace.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace quillet;

namespace {

using Kind = Workspace::OpenFailure::Kind;

// The variables of the session that tell xdg-open which desktop it is in, or that let it reach
// one; a test clears them and puts them back afterwards.
const char *const kSessionVariables[] = {"PATH",
                                         "DISPLAY",
                                         "WAYLAND_DISPLAY",
                                         "XDG_CURRENT_DESKTOP",
                                         "XDG_SESSION_DESKTOP",
                                         "DESKTOP_SESSION",
                                         "KDE_FULL_SESSION",
                                         "GNOME_DESKTOP_SESSION_ID",
                                         "MATE_DESKTOP_SESSION_ID",
                                         "LXQT_SESSION_CONFIG",
                                         "DBUS_SESSION_BUS_ADDRESS",
                                         "BROWSER",
                                         "QUILLET_STAND_IN_STATUS"};

class WorkspaceOpenTest : public ::testing::Test
{
protected:
    WorkspaceOpenTest()
    {
        for (const char *name : kSessionVariables)
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        test::writeFile(file(), QByteArray::fromHex("00ff10e3000000017f0080"));
        QDir().mkpath(launchers());
    }

    ~WorkspaceOpenTest() override
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

    QString file() const { return m_dir.filePath(QStringLiteral("blob.bin")); }
    QString launchers() const { return m_dir.filePath(QStringLiteral("bin")); }
    QString opened() const { return m_dir.filePath(QStringLiteral("opened")); }

    // A program of that name in the folder of launchers, which the PATH then names first.
    void addProgram(const QString &name, const QByteArray &script)
    {
        const QString path = launchers() + u'/' + name;
        test::writeFile(path, "#!/bin/sh\n" + script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Hands the file over; the failure reported, once one is.
    void open()
    {
        Workspace::shared().openInDefaultApplication(
            QUrl::fromLocalFile(file()), [this](const Workspace::OpenFailure &failure) { failures.append(failure); });
    }

    QList<Workspace::OpenFailure> failures;

private:
    QTemporaryDir m_dir;
    QList<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// xdg-open's exit statuses: 0 opened, 3 no way to open it found, 4 the opening failed (the
// desktop's opener, such as GNOME's gio, found no application, or the application failed).
struct StandInCase
{
    const char *label;
    const char *status;
    std::optional<Kind> kind;
    int exitStatus;
};

void PrintTo(const StandInCase &c, std::ostream *os)
{
    *os << c.label;
}

class WorkspaceStandInTest : public WorkspaceOpenTest, public ::testing::WithParamInterface<StandInCase>
{
};

TEST_P(WorkspaceStandInTest, TheLaunchersEndTellsWhetherTheFileWasOpened)
{
    const StandInCase &c = GetParam();
    // The record appears whole, so a test that sees it reads all of it.
    addProgram(QStringLiteral("xdg-open"), "printf '%s' \"$1\" > \"$(dirname \"$0\")/../opening\"\n"
                                           "mv \"$(dirname \"$0\")/../opening\" \"$(dirname \"$0\")/../opened\"\n"
                                           "case \"$QUILLET_STAND_IN_STATUS\" in crash) kill -SEGV $$ ;; esac\n"
                                           "exit \"$QUILLET_STAND_IN_STATUS\"\n");
    qputenv("PATH", QFile::encodeName(launchers()) + ':' + qgetenv("PATH"));
    qputenv("QUILLET_STAND_IN_STATUS", c.status);
    open();

    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(opened()); })) << "xdg-open was not run";
    EXPECT_EQ(test::readFile(opened()), QFile::encodeName(file())) << "xdg-open is given the file's path";
    if (!c.kind) {
        // Nothing is reported for a file that was opened.
        test::processEventsFor(test::scaled(std::chrono::milliseconds(300)));
        EXPECT_TRUE(failures.isEmpty());
        return;
    }
    ASSERT_TRUE(test::waitUntil([&] { return !failures.isEmpty(); })) << "the failure was not reported";
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].kind, *c.kind);
    EXPECT_EQ(failures[0].exitStatus, c.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(Statuses, WorkspaceStandInTest,
                         ::testing::Values(StandInCase{"opened", "0", std::nullopt, 0},
                                           StandInCase{"no_application", "3", Kind::NoApplication, 3},
                                           StandInCase{"failed", "4", Kind::Failed, 4},
                                           StandInCase{"crashed", "crash", Kind::Failed, -1}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(WorkspaceOpenTest, WithoutXdgOpenOrAnotherLauncherTheFileIsReportedNotOpened)
{
    // Only the empty folder of launchers: neither xdg-open nor any launcher Qt knows of.
    qputenv("PATH", QFile::encodeName(launchers()));
    open();
    ASSERT_TRUE(test::waitUntil([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures[0].kind, Kind::NoLauncher);
}

// The real xdg-open outside any desktop, with no application registered for any type, no
// mailcap entry that works and a browser that fails: it finds no way to open the file.
TEST_F(WorkspaceOpenTest, TheRealXdgOpenFindingNoApplicationIsReported)
{
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        GTEST_SKIP() << "xdg-open is not installed (Debian's package xdg-utils)";
    // mailcap's viewer, where installed, would show the bytes with a pager.
    addProgram(QStringLiteral("run-mailcap"), "exit 1\n");
    for (const char *name : kSessionVariables)
        qunsetenv(name);
    const QByteArray folder = QFile::encodeName(QFileInfo(xdgOpen).absolutePath());
    qputenv("PATH", QFile::encodeName(launchers()) + ':' + folder + ":/usr/bin:/bin");
    qputenv("BROWSER", "false");
    open();
    ASSERT_TRUE(test::waitUntil([&] { return !failures.isEmpty(); })) << "xdg-open's failure was not reported";
    EXPECT_EQ(failures[0].kind, Kind::NoApplication) << "status " << failures[0].exitStatus;
}

} // namespace
