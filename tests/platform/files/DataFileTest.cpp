/*
 * Checks how DataFile tells three outcomes apart for paths in a temporary folder: read whole,
 * missing, or refused. The status, the bytes and the reason have to agree with each other.
 * isMissing() is checked beside read() because the two part ways on a link that leads nowhere.
 */
#include "platform/files/DataFile.h"
#include "support/StrictPermissions.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

constexpr qint64 kLimit = 4096;

} // namespace

TEST(DataFile, ReadsARegularFileUpToTheLimitWhole)
{
    const QTemporaryDir dir;
    const struct
    {
        const char *name;
        // The limit is inclusive: a file of exactly 4096 bytes is read, and an empty one counts as
        // read, not as missing.
        QByteArray bytes;
    } cases[] = {{"empty", {}}, {"small", "[1, 2]"}, {"exactly the limit", QByteArray(kLimit, 'a')}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        test::writeFile(path, c.bytes);
        const DataFile::Contents contents = DataFile::read(path, kLimit);
        EXPECT_EQ(contents.status, DataFile::Status::Read);
        EXPECT_EQ(contents.bytes, c.bytes);
        EXPECT_EQ(contents.reason(kLimit), QString());
    }
}

// Only nothing at all is missing: a link that leads nowhere is not something to write through.
TEST(DataFile, TellsWhatIsMissingFromWhatCannotBeRead)
{
    const QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing"));
    EXPECT_EQ(DataFile::read(missing, kLimit).status, DataFile::Status::Missing);
    EXPECT_TRUE(DataFile::isMissing(missing));
    const QString dangling = dir.filePath(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(missing, dangling));
    EXPECT_EQ(DataFile::read(dangling, kLimit).status, DataFile::Status::Missing);
    // read() follows the link and finds nothing, but the link itself occupies the path, so
    // isMissing() denies it.
    EXPECT_FALSE(DataFile::isMissing(dangling));
    EXPECT_FALSE(DataFile::isMissing(dir.path()));
}

// None of these is read, nor waited on: each once hung a launch, filled its memory or had its
// bytes copied beside it.
TEST(DataFile, RefusesWhatIsNoRegularFileOfTheLimitAndSaysWhy)
{
    const test::StrictPermissions strict;
    const QTemporaryDir dir;
    int row = 0;
    for (const test::UnusableFile &c : test::unusableFiles(dir.filePath(QStringLiteral("elsewhere")), kLimit)) {
        SCOPED_TRACE(c.label);
        // The counter gives every case a path of its own, data1.json, data2.json and so on, so
        // none meets the leftovers of another.
        const QString path = dir.filePath(QStringLiteral("data%1.json").arg(++row));
        c.make(path);
        const DataFile::Contents contents = DataFile::read(path, kLimit);
        EXPECT_EQ(contents.status, DataFile::Status::Refused);
        EXPECT_TRUE(contents.bytes.isEmpty());
        EXPECT_TRUE(contents.reason(kLimit).contains(c.reason)) << qPrintable(contents.reason(kLimit));
        EXPECT_FALSE(DataFile::isMissing(path));
        // Refusing must also leave the thing at the path as it was.
        EXPECT_TRUE(c.isAsMade(path));
    }
}
