/*
 * Checks the desktop entry that starts the program at login, using temporary directories in place
 * of the user's own. Each item gets a directory and a program path; registering writes the file at
 * entryPath, unregistering removes it, and status is worked out from what lies at that path. The
 * tests therefore put foreign, odd or edited content there and look at the status again.
 */
#include "platform/session/AutostartLoginItem.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;

TEST(AutostartLoginItem, RegisterWritesAnEntryThatStartsTheProgramAndUnregisterRemovesIt)
{
    QTemporaryDir dir;
    // The subdirectory does not exist yet, so registering has to create it as well as the file.
    AutostartLoginItem item(dir.filePath(QStringLiteral("autostart")), QStringLiteral("/opt/quillet/bin/quillet"));
    EXPECT_EQ(item.status(), LoginItem::Status::NotRegistered);

    QString error;
    ASSERT_TRUE(item.registerItem(&error)) << qPrintable(error);
    EXPECT_EQ(item.status(), LoginItem::Status::Enabled);
    const QString entry = QString::fromUtf8(test::readFile(item.entryPath()));
    // The line breaks on both sides make this match a whole line, not part of a longer one.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/quillet/bin/quillet\"\n")));
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));

    ASSERT_TRUE(item.unregisterItem(&error));
    EXPECT_EQ(item.status(), LoginItem::Status::NotRegistered);
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_TRUE(item.unregisterItem(&error)); // nothing to remove is no error
}

TEST(AutostartLoginItem, AnEntryTheUserWroteIsNeitherOursNorRemoved)
{
    QTemporaryDir dir;
    AutostartLoginItem item(dir.path(), QStringLiteral("/usr/bin/quillet"));
    // The file has the right name and a valid form, but its Exec line is not the one registerItem
    // writes. So the existence of the file is not enough for the status, and unregistering reports
    // success while leaving it in place.
    test::writeFile(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=quillet --hidden\n");
    EXPECT_EQ(item.status(), LoginItem::Status::NotRegistered);
    QString error;
    EXPECT_TRUE(item.unregisterItem(&error));
    EXPECT_TRUE(QFile::exists(item.entryPath()));
}

// Read at every start for the settings: a device or a pipe in the entry's place never ends, or
// is never written to.
TEST(AutostartLoginItem, WhatIsNoEntryFileReadsAsNotRegistered)
{
    QTemporaryDir dir;
    AutostartLoginItem item(dir.filePath(QStringLiteral("autostart")), QStringLiteral("/usr/bin/quillet"));
    for (const test::HostilePath &c : test::makeHostilePaths(dir.filePath(QStringLiteral("elsewhere")), 1'000'000)) {
        SCOPED_TRACE(c.label);
        // Takes away the link from the round before, since QFile::link fails when the name is
        // taken. Only the link goes, not what it points to.
        QFile::remove(item.entryPath());
        // Nothing has been registered here, so the directory for the link has to be made by hand.
        QDir().mkpath(QFileInfo(item.entryPath()).absolutePath());
        ASSERT_TRUE(QFile::link(c.path, item.entryPath()));
        EXPECT_EQ(item.status(), LoginItem::Status::NotRegistered);
    }
}

TEST(AutostartLoginItem, AnEntryDisabledInTheDesktopSettingsIsNotEnabled)
{
    QTemporaryDir dir;
    AutostartLoginItem item(dir.path(), QStringLiteral("/usr/bin/quillet"));
    QString error;
    ASSERT_TRUE(item.registerItem(&error));
    // Keeps the entry's own Exec line and adds only the key that switches it off, so the status
    // cannot go by that line alone.
    test::writeFile(item.entryPath(), test::readFile(item.entryPath()) + "Hidden=true\n");
    EXPECT_EQ(item.status(), LoginItem::Status::NotRegistered);
}

TEST(AutostartLoginItem, ExecLineQuotesWhatTheDesktopEntryFormatWouldInterpret)
{
    struct Case
    {
        QString path;
        QString exec;
    };
    // Two layers of escaping apply. Quoting puts a backslash before a dollar sign, a quote or a
    // backslash, then the string format doubles each backslash: one backslash in the path becomes
    // two and then four. A percent sign is doubled because it would start a field code. A line
    // break is written as a backslash and an n, so a path cannot begin a second Exec line.
    const Case cases[] = {
        {QStringLiteral("/usr/bin/quillet"), QStringLiteral("\"/usr/bin/quillet\"")},
        {QStringLiteral("/opt/my apps/quillet"), QStringLiteral("\"/opt/my apps/quillet\"")},
        {QStringLiteral("/opt/100%/quillet"), QStringLiteral("\"/opt/100%%/quillet\"")},
        {QStringLiteral("/opt/$HOME/q\"x"), QStringLiteral("\"/opt/\\\\$HOME/q\\\\\"x\"")},
        {QStringLiteral("/opt/a\\b"), QStringLiteral("\"/opt/a\\\\\\\\b\"")},
        {QStringLiteral("/opt/a\nExec=evil"), QStringLiteral("\"/opt/a\\nExec=evil\"")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AutostartLoginItem::execLine(c.path), c.exec) << qPrintable(c.path);
}
