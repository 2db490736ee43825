// The recent files list: order and length, and its file in the data folder, which outlives the
// process and only the user can read.
#include "platform/files/RecentDocuments.h"

#include "support/StrictPermissions.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Gives each test its own temporary folder for the list's file, so no test sees a list that
// another has left behind.
class RecentDocumentsTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QString::fromLatin1(RecentDocuments::kFileName)); }
    // These are names alone: no test creates the files, so the list has to take a URL whose file
    // does not exist.
    QUrl file(int n) const { return QUrl::fromLocalFile(dir.filePath(QStringLiteral("file %1.txt").arg(n))); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(RecentDocumentsTest, TheNewestComesFirstOnceAndOnlyTheTenNewestAreKept)
{
    RecentDocuments recent(path());
    // Two more than the limit: after the loop the list runs from 12 down to 3, and 1 and 2 have
    // dropped off the end.
    for (int n = 1; n <= 12; ++n)
        recent.noteNewRecentDocumentURL(file(n));
    // 5 is still in the list, so it moves to the front and nothing drops out: 5, 12, 11 and so on
    // down to 3. The empty URL after it must be ignored, or it would stand first.
    recent.noteNewRecentDocumentURL(file(5));
    recent.noteNewRecentDocumentURL(QUrl());
    // Stops the test on a wrong length, because first() and [1] below need entries to be there.
    ASSERT_EQ(recent.recentDocumentURLs().size(), RecentDocuments::kMaximumCount);
    EXPECT_EQ(recent.recentDocumentURLs().first(), file(5));
    EXPECT_EQ(recent.recentDocumentURLs().count(file(5)), 1);
    EXPECT_EQ(recent.recentDocumentURLs()[1], file(12));
    EXPECT_FALSE(recent.recentDocumentURLs().contains(file(2))) << "the oldest went";
}

TEST_F(RecentDocumentsTest, TheListOutlivesTheProcessInAFileOnlyTheUserCanRead)
{
    {
        RecentDocuments recent(path());
        recent.noteNewRecentDocumentURL(file(1));
        recent.noteNewRecentDocumentURL(file(2));
    }
    EXPECT_EQ(fileMode(path()), 0600);
    // A second object on the same path stands for the next start of the program: it can know the
    // list from the file alone.
    RecentDocuments next(path());
    EXPECT_EQ(next.recentDocumentURLs(), QList<QUrl>({file(2), file(1)}));

    next.clearRecentDocuments();
    // Reads the file anew, which shows that clearing reached the disk and not just the memory of
    // the object that was cleared.
    RecentDocuments afterClear(path());
    EXPECT_TRUE(afterClear.recentDocumentURLs().isEmpty());
}

TEST_F(RecentDocumentsTest, AFileNotWrittenByUsGivesOnlyItsLocalFiles)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        QList<QUrl> expected;
    };
    // The same URL text goes into the array twice below, and one entry is expected: repeats are
    // dropped on reading as well as on noting.
    const QByteArray local = QUrl::fromLocalFile(QStringLiteral("/home/me/notes.txt")).toString().toUtf8();
    const Case cases[] = {
        {"not JSON", "{{{", {}},
        {"an object", "{\"a\": 1}", {}},
        {"other schemes and kinds", "[\"https://example.org/x\", 5, null, \"" + local + "\", \"" + local + "\"]",
         {QUrl::fromLocalFile(QStringLiteral("/home/me/notes.txt"))}},
    };
    for (const Case &c : cases) {
        writeFile(path(), c.content);
        RecentDocuments recent(path());
        EXPECT_EQ(recent.recentDocumentURLs(), c.expected) << c.name;
    }
}

TEST_F(RecentDocumentsTest, AListThatCannotBeWrittenStillWorksForThisRun)
{
    // A folder in the file's place makes every write fail.
    QDir().mkpath(path());
    RecentDocuments recent(path());
    recent.noteNewRecentDocumentURL(file(1));
    EXPECT_EQ(recent.recentDocumentURLs(), QList<QUrl>{file(1)});
}

// What cannot be read where the list belongs is left as it is: the list of this run lives in
// memory until that has been moved away.
TEST_F(RecentDocumentsTest, WhatCannotBeReadIsLeftAsItIsUntilItIsMovedAway)
{
    const StrictPermissions strict;
    int row = 0;
    for (const UnusableFile &c : unusableFiles(dir.filePath(QStringLiteral("elsewhere")), RecentDocuments::kMaximumFileSize)) {
        SCOPED_TRACE(c.label);
        c.make(path());
        RecentDocuments recent(path());
        EXPECT_TRUE(recent.recentDocumentURLs().isEmpty());
        recent.noteNewRecentDocumentURL(file(1));
        EXPECT_EQ(recent.recentDocumentURLs(), QList<QUrl>{file(1)});
        // Noting a document must not have written over what stands in the list's place.
        EXPECT_TRUE(c.isAsMade(path()));

        // A suffix of its own for each row (.moved1, .moved2) keeps the things moved away earlier
        // from being in the way.
        const QString away = QStringLiteral(".moved%1").arg(++row);
        moveAway(path(), away);
        recent.noteNewRecentDocumentURL(file(2));
        // file(1) was noted while nothing could be written, so finding it here shows that the next
        // write stores the whole list and not just the newest entry.
        EXPECT_EQ(RecentDocuments(path()).recentDocumentURLs(), (QList<QUrl>{file(2), file(1)}));
        EXPECT_TRUE(c.isAsMade(path() + away));
        // Clears the place for what the next row makes there.
        QFile::remove(path());
    }
}
