/*
 * Checks reading and writing of whole text files on real files in temporary folders. Reading gives
 * either the text or no value together with an error that names the file, and the tests hold both
 * halves of that together. The refusals cover bytes that are not valid UTF-8, NUL bytes, things
 * that are not regular files, and sizes over the limit. Writing is checked through a symbolic
 * link, by looking at the bytes, the mode and the link afterwards.
 */
#include "platform/files/TextFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;

TEST(TextFile, ReadsOnlyValidUTF8)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QByteArray bytes;
        // No value means that the file is refused. An empty file is not: it gives an empty text,
        // which is different from no value.
        std::optional<QString> text;
    } cases[] = {
        {"ascii", "hello\n", QStringLiteral("hello\n")},
        {"empty", "", QString()},
        {"multi-byte", "caf\xc3\xa9 \xf0\x9f\x98\x80", QStringLiteral("café 😀")},
        {"byte-order mark is kept", "\xef\xbb\xbfhi", QStringLiteral("\ufeffhi")},
        {"carriage returns are kept", "a\r\nb\rc", QStringLiteral("a\r\nb\rc")},
        {"invalid byte", "caf\xe9", std::nullopt},
        {"cut-off sequence at the end", "abc\xe2\x82", std::nullopt},
        {"lone continuation byte", "a\x80z", std::nullopt},
        {"encoded surrogate", "\xed\xb0\x80", std::nullopt},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", std::nullopt},
        // NUL is valid UTF-8 but no text: binary files and UTF-16 text hold it.
        {"NUL byte", QByteArray("abc\0def\n", 8), std::nullopt},
        {"NUL byte at the end", QByteArray("abc\n\0", 5), std::nullopt},
        {"UTF-16LE without a byte-order mark", QByteArray("h\0i\0\n\0", 6), std::nullopt},
        {"archive", QByteArray("notes.txt").leftJustified(512, '\0') + QByteArray(9728, '\0'), std::nullopt},
    };
    for (const auto &c : cases) {
        // The file is named after its case, so the check below that the error contains the case's
        // name is a check that it names the file.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        test::writeFile(path, c.bytes);
        QString error;
        const auto text = TextFile::read(path, &error);
        EXPECT_EQ(text, c.text) << c.name;
        // An error is set exactly when there is no text: a successful read must leave it empty.
        EXPECT_EQ(error.isEmpty(), c.text.has_value()) << c.name << ": " << qPrintable(error);
        if (!c.text) {
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.name))) << c.name;
        }
    }
}

TEST(TextFile, ExplainsWhatCouldNotBeRead)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(TextFile::read(dir.path(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("folder"))) << qPrintable(error);
    // The error string still holds the message about the folder, so this read has to put its own
    // there.
    EXPECT_FALSE(TextFile::read(dir.filePath(QStringLiteral("missing.txt")), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.txt"))) << qPrintable(error);
}

// Each of these hung the caller or filled its memory before only regular files were read.
TEST(TextFile, RefusesWhatIsNoTextFileWithoutReadingIt)
{
    QTemporaryDir dir;
    QList<test::HostilePath> cases = test::makeHostilePaths(dir.path(), TextFile::kMaximumSize);
    const QString binary = dir.filePath(QStringLiteral("image.txt"));
    // The length is given because the bytes hold NULs, at which a plain C string would end after 8
    // of the 16. The first byte, 0x89, cannot begin a UTF-8 sequence.
    test::writeFile(binary, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    cases.append({"binary", binary, QStringLiteral("not UTF-8")});
    for (const test::HostilePath &c : cases) {
        QString error;
        EXPECT_EQ(TextFile::read(c.path, &error), std::nullopt) << c.label;
        EXPECT_TRUE(error.contains(c.reason)) << c.label << ": " << qPrintable(error);
        EXPECT_TRUE(error.contains(QFileInfo(c.path).fileName())) << c.label << ": " << qPrintable(error);
    }
}

TEST(TextFile, ReadsAFileOfExactlyTheSizeLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limit.txt"));
    // The limit itself is still allowed. ASCII takes one byte for each code unit, so the text is
    // as long as the file.
    test::writeFile(path, QByteArray(TextFile::kMaximumSize, 'a'));
    const std::optional<QString> text = TextFile::read(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), TextFile::kMaximumSize);
}

// The refusal gives the file's size beside the limit. At one decimal a file up to 50 KB over the
// limit reads "16.0 MB" like the limit itself: both are then given in bytes.
TEST(TextFile, GivesTheSizeOfAFileTooLargeApartFromTheLimit)
{
    // A default-constructed QLocale is a copy of the current default. The expected texts below
    // need the comma and the point of US English, so the default is set for this test and put back
    // at its end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QTemporaryDir dir;
    // Units are decimal: 5 << 30 is 5,368,709,120 bytes, which gives 5.4 GB. 16,049,999 bytes is
    // the last size that rounds down to 16.0 MB; one byte more reaches 16.05. The cast to qint64
    // comes before the shift because the result does not fit in 32 bits.
    const struct
    {
        qint64 size;
        const char *sizeText;
        const char *limitText;
    } cases[] = {
        {TextFile::kMaximumSize + 1, "(16,000,001 bytes)", "up to 16,000,000 bytes."},
        {TextFile::kMaximumSize + 49'999, "(16,049,999 bytes)", "up to 16,000,000 bytes."},
        {20'000'000, "(20.0 MB)", "up to 16.0 MB."},
        {qint64(5) << 30, "(5.4 GB)", "up to 16.0 MB."},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::number(c.size) + QStringLiteral(".txt"));
        QFile file(path);
        // Resizing sets the length without writing any content, so even the file of 5 GB is quick
        // to make.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(c.size)) << c.size;
        file.close();
        QString error;
        EXPECT_FALSE(TextFile::read(path, &error)) << c.size;
        EXPECT_TRUE(error.contains(QLatin1String(c.sizeText))) << qPrintable(error);
        EXPECT_TRUE(error.contains(QLatin1String(c.limitText))) << qPrintable(error);
    }
    QLocale::setDefault(saved);
}

TEST(TextFile, WritesAtomicallyKeepingPermissionsAndLinks)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    test::writeFile(target, "old");
    // Mode 0604, readable by others but not by the group, is one that a newly created file would
    // hardly get by default, so finding it afterwards means that it was carried over.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_TRUE(QFile::link(target, link));

    EXPECT_TRUE(TextFile::write(link, QStringLiteral("new \ufeff text")));
    // Replacing the file at the link's own path would have left a regular file here and the old
    // text in the target.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::readFile(target), QByteArray("new \xef\xbb\xbf text"));
    EXPECT_EQ(test::fileMode(target), 0604);

    QString error;
    // Missing parent folders are not created: the write fails and names the file.
    EXPECT_FALSE(TextFile::write(dir.filePath(QStringLiteral("no/folder/x.txt")), QStringLiteral("x"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("x.txt"))) << qPrintable(error);
}
