/*
 * Checks the private folders of AppPaths and the replacing writes of AtomicFile on real file
 * systems. The folder tests look at paths and permission bits. The write tests look at the mode of
 * the result and then make writes fail, through a missing folder, a full or small disk and a file
 * size limit. A failed write has to give a reason, and where an earlier file existed its content
 * must be unchanged.
 */
#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFile.h"

#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

using namespace quillet;

TEST(AppPaths, ApplicationFoldersArePrivateAndCreatedOnDemand)
{
    QTemporaryDir dir;
    const AppPaths paths(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")),
                         QStringLiteral("/home/someone"));

    const QString support = paths.applicationSupportDirectory();
    EXPECT_EQ(support, dir.filePath(QStringLiteral("data/Quillet")));
    // The folder is not made by the test: asking for its path has to create it, with access for
    // the owner alone.
    EXPECT_EQ(test::fileMode(support), 0700);
    EXPECT_EQ(test::fileMode(paths.configDirectory()), 0700);
    EXPECT_EQ(paths.autostartDirectory(), dir.filePath(QStringLiteral("config/autostart")));
    EXPECT_EQ(paths.homeDirectory(), QStringLiteral("/home/someone"));
}

TEST(AppPaths, AnExistingFolderOpenToOthersIsMadePrivate)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Quillet"));
    QDir().mkpath(folder);
    // The folder starts as 0705, so the expected 0700 shows that an existing folder's mode is
    // corrected too.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther);
    EXPECT_TRUE(AppPaths::ensurePrivateDirectory(folder));
    EXPECT_EQ(test::fileMode(folder), 0700);
}

TEST(AppPaths, ANonFolderIsNoDirectory)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain"));
    test::writeFile(file, "x");
    EXPECT_FALSE(AppPaths::ensurePrivateDirectory(file));
    EXPECT_FALSE(AppPaths::ensurePrivateDirectory(QString()));
}

TEST(AtomicFile, PrivateWritesAreOwnerOnlyEvenOverAFileOpenToOthers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.json"));
    test::writeFile(path, "old");
    // The old file is 0604. Private must not carry its mode over to the new content, which has to
    // end as 0600.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    ASSERT_TRUE(AtomicFile::write(path, "new", AtomicFile::Mode::Private));
    EXPECT_EQ(test::readFile(path), QByteArray("new"));
    EXPECT_EQ(test::fileMode(path), 0600);
}

TEST(AtomicFile, KeepExistingLeavesTheUsersPermissionsAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    test::writeFile(path, "old");
    // 0644 differs from the 0600 that Private gives, so the check below would notice if the wrong
    // mode were applied.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);

    ASSERT_TRUE(AtomicFile::write(path, "new", AtomicFile::Mode::KeepExisting));
    EXPECT_EQ(test::fileMode(path), 0644);
}

TEST(AtomicFile, AFailedWriteIsReportedAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    QString error;
    // The parent folder does not exist, and the empty listing below shows that it is not created
    // for the write either.
    EXPECT_FALSE(AtomicFile::write(dir.filePath(QStringLiteral("missing/session.json")), "x", AtomicFile::Mode::Private,
                                   &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// A full disk must fail the write, whether the bytes would have stayed in QSaveFile's buffer
// until commit() (under 16 KiB) or not, and the earlier file must come through unharmed.
class AtomicFileOnAFullDisk : public ::testing::TestWithParam<qsizetype>
{
};

TEST_P(AtomicFileOnAFullDisk, FailsWithTheReasonAndKeepsTheOldFile)
{
    test::SmallFileSystem disk;
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    const QString path = disk.filePath("session.json");
    const QByteArray old = "{\"tabs\":[]}";
    // Written while there is still room, so that there is an earlier file to lose.
    ASSERT_TRUE(AtomicFile::write(path, old, AtomicFile::Mode::Private));
    disk.fill();

    for (const AtomicFile::Mode mode : {AtomicFile::Mode::Private, AtomicFile::Mode::KeepExisting}) {
        QString error;
        EXPECT_FALSE(AtomicFile::write(path, QByteArray(GetParam(), 'x'), mode, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("No space left"), Qt::CaseInsensitive)) << qPrintable(error);
        EXPECT_EQ(test::readFile(path), old);
        // Hidden entries are listed as well, so a temporary file left behind under a dotted name
        // would show up here.
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                  QStringList({QStringLiteral("filler"), QStringLiteral("session.json")}));
    }
}

// A write that stops partway, the rest of the bytes having no room, is reported with the
// system's reason as a write that takes no byte at all is.
TEST(AtomicFile, AWriteThatStopsPartwayGivesTheSystemsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.json"));
    ASSERT_TRUE(AtomicFile::write(path, "old", AtomicFile::Mode::Private));
    // A file size limit stops writes partway without root; the signal it sends is ignored,
    // so the write fails with EFBIG instead.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, because without privileges it could
    // not be raised again afterwards.
    rlimit limited = before;
    // 64 KiB of the 512 KiB fit, so the write begins well and fails on the remainder.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString error;
    // The result is kept and checked later: limit and signal handler apply to the whole process,
    // and are put back before the expectations run.
    const bool written = AtomicFile::write(path, QByteArray(512 * 1024, 'x'), AtomicFile::Mode::Private, &error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(test::readFile(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
              QStringList{QStringLiteral("history.json")});
}

TEST(AtomicFile, OnADiskWithLessRoomThanTheWriteTheReasonIsANoSpaceLeft)
{
    test::SmallFileSystem disk(QString(), 64);
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    const QString path = disk.filePath("history.json");
    ASSERT_TRUE(AtomicFile::write(path, "old", AtomicFile::Mode::Private));
    QString error;
    // The few bytes of the first write fit on this disk, while 256 KiB do not. Unlike on the
    // filled disk, the write can begin before room runs out.
    EXPECT_FALSE(AtomicFile::write(path, QByteArray(256 * 1024, 'x'), AtomicFile::Mode::Private, &error));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(test::readFile(path), "old");
}

// 1, 4000 and 16383 bytes are below the 16 KiB buffer, the last by a single byte, so they meet the
// full disk at commit(); 512 KiB meets it during the write.
INSTANTIATE_TEST_SUITE_P(Sizes, AtomicFileOnAFullDisk,
                         ::testing::Values(qsizetype{1}, qsizetype{4000}, qsizetype{16 * 1024 - 1}, qsizetype{512 * 1024}),
                         [](const ::testing::TestParamInfo<qsizetype> &info) {
                             // Test names allow no spaces or punctuation and must differ, so the
                             // size becomes a name such as "16383Bytes".
                             return std::to_string(info.param) + "Bytes";
                         });
