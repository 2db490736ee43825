/*
 * Checks that a bookmark made by FileBookmark::create() leads resolve() back to the file's path,
 * and that it is reported stale once another file has taken that path. Without a file, or from
 * bytes that are no bookmark, there is no result.
 */
#include "platform/files/FileBookmark.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;

TEST(FileBookmark, ResolvesToThePathItWasMadeFor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a file.txt"));
    test::writeFile(path, "x");
    // The detour through "/./" must not survive: the resolved path is compared with the plain one.
    const auto bookmark = FileBookmark::create(dir.path() + QStringLiteral("/./a file.txt"));
    ASSERT_TRUE(bookmark);
    const auto resolved = FileBookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, path);
    EXPECT_FALSE(resolved->isStale);

    test::writeFile(path, "rewritten in place");
    EXPECT_FALSE(FileBookmark::resolve(*bookmark)->isStale);
}

TEST(FileBookmark, AReplacedFileMakesTheBookmarkStale)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    test::writeFile(path, "x");
    const auto bookmark = FileBookmark::create(path);
    // The new file is written while the old one still exists, so the two cannot share an inode.
    // Removing first could let the file system reuse the number, and the replacement might look
    // like the same file.
    test::writeFile(path + QStringLiteral(".tmp"), "y");
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".tmp"), path);
    const auto resolved = FileBookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->isStale);
    EXPECT_EQ(resolved->path, path);
}

TEST(FileBookmark, NothingResolvesWithoutAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    EXPECT_FALSE(FileBookmark::create(path)) << "no file yet";
    EXPECT_FALSE(FileBookmark::create(QStringLiteral("relative.txt")));
    test::writeFile(path, "x");
    const auto bookmark = FileBookmark::create(path);
    QFile::remove(path);
    EXPECT_FALSE(FileBookmark::resolve(*bookmark));
    for (const QByteArray &garbage : {QByteArray(), QByteArray("not json"), QByteArray("{\"path\": \"relative\"}")})
        EXPECT_FALSE(FileBookmark::resolve(garbage)) << garbage.constData();
}
