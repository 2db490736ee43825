#include "model/SessionFile.h"
#include "model/SessionWriter.h"
#include "platform/scheduling/SerialQueue.h"
#include "support/SmallFileSystem.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QSemaphore>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace quillet;

namespace {

SessionData sessionWithText(const QString &text)
{
    TabData tab;
    tab.id = QUuid::createUuid();
    tab.name = QStringLiteral("Tab");
    tab.content = text;
    tab.language = QStringLiteral("plain");
    SessionData session;
    session.tabs = {tab};
    return session;
}

class SessionWriterTest : public ::testing::Test
{
protected:
    QString writtenText() const
    {
        const SessionFile::Contents contents = SessionFile(path).read();
        return contents.session && !contents.session->tabs.isEmpty() ? contents.session->tabs.first().content.toString() : QString();
    }

    // Holds the queue until released, as a slow disk holds a write in progress.
    void holdQueue() { queue.async([this] { gate.acquire(); }); }
    void releaseQueue()
    {
        gate.release();
        writer.waitForIdle();
        // The outcome comes back to this thread through its event queue.
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("session.json"));
    SerialQueue queue{QStringLiteral("test.SessionWriter")};
    QSemaphore gate;
    SessionWriter writer{path, &queue};
    QStringList outcomes;
    QMetaObject::Connection connection = QObject::connect(&writer, &SessionWriter::finished, &writer,
        [this](bool ok, const QString &error) { outcomes << (ok ? QStringLiteral("ok") : QStringLiteral("failed: ") + error); });
};

} // namespace

TEST_F(SessionWriterTest, WritesWaitingBehindASlowOneGiveWayToTheNewest)
{
    holdQueue();
    for (const char *text : {"one", "two", "three"})
        writer.writeLater(sessionWithText(QString::fromLatin1(text)));
    EXPECT_FALSE(QFile::exists(path)) << "nothing is written on the caller's thread";
    releaseQueue();
    EXPECT_EQ(writtenText(), QStringLiteral("three"));
    EXPECT_EQ(outcomes, QStringList{QStringLiteral("ok")}) << "one write for the three";
}

TEST_F(SessionWriterTest, AWriteNowIsNeverOvertakenByAnOlderWaitingWrite)
{
    holdQueue();
    writer.writeLater(sessionWithText(QStringLiteral("older")));
    EXPECT_TRUE(writer.writeNow(sessionWithText(QStringLiteral("at quit"))));
    EXPECT_EQ(writtenText(), QStringLiteral("at quit"));
    releaseQueue();
    EXPECT_EQ(writtenText(), QStringLiteral("at quit"));
    EXPECT_TRUE(outcomes.isEmpty()) << "the dropped write reports nothing";

    writer.writeLater(sessionWithText(QStringLiteral("typed after")));
    releaseQueue();
    EXPECT_EQ(writtenText(), QStringLiteral("typed after")) << "later writes still land";
}

TEST_F(SessionWriterTest, AFailedBackgroundWriteIsReportedWithItsReason)
{
    // A folder where the file should be makes every write fail.
    QDir().mkpath(path);
    holdQueue();
    writer.writeLater(sessionWithText(QStringLiteral("lost?")));
    releaseQueue();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes.first().startsWith(QStringLiteral("failed: "))) << outcomes.first().toStdString();
    EXPECT_GT(outcomes.first().size(), QStringLiteral("failed: ").size()) << "with a reason";
}

// Quitting right after a write asks for the same session again: megabytes are not written twice
// while the file is as the last write left it, and are whenever it is not.
// The editor changes the store's text in place; a write that kept a share of it would make the
// next keystroke copy the whole text, once for every write while the user types.
TEST_F(SessionWriterTest, AWrittenSessionKeepsNoShareOfItsTexts)
{
    QString text(1 << 20, u'x');
    {
        SessionData session;
        TabData tab;
        tab.id = QUuid::createUuid();
        tab.content = text;
        session.tabs.append(tab);
        ASSERT_TRUE(writer.writeNow(session));
    }
    EXPECT_TRUE(text.isDetached());
}

TEST_F(SessionWriterTest, TheSameSessionIsNotWrittenAgainWhileTheFileIsUnchanged)
{
    const auto inode = [this] {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    const SessionData first = sessionWithText(QStringLiteral("first"));
    ASSERT_TRUE(writer.writeNow(first));
    const ino_t written = inode();
    ASSERT_NE(written, ino_t(0));
    // Written atomically, every write is a new file: the same one means no write.
    EXPECT_TRUE(writer.writeNow(first));
    EXPECT_EQ(inode(), written);

    const SessionData second = sessionWithText(QStringLiteral("second"));
    EXPECT_TRUE(writer.writeNow(second));
    EXPECT_NE(inode(), written);
    EXPECT_EQ(writtenText(), QStringLiteral("second"));

    const std::pair<const char *, std::function<void()>> behindItsBack[] = {
        {"removed", [this] { QFile::remove(path); }},
        {"replaced", [this] { test::writeFile(path, QByteArray("{}")); }},
    };
    for (const auto &[name, change] : behindItsBack) {
        change();
        EXPECT_TRUE(writer.writeNow(second)) << name;
        EXPECT_EQ(writtenText(), QStringLiteral("second")) << name;
    }
}

// Written a piece at a time, texts longer than a piece make the same file as one buffer did, and
// files written either way read back to the same session.
TEST_F(SessionWriterTest, TextsLongerThanAPieceAreWrittenAsTheSameBytesAndReadBack)
{
    SessionData session;
    const QString mixed = QStringLiteral("line \"one\"\r\n😀 café\t\u2028");
    for (const qsizetype length : {qsizetype(10), qsizetype(300'000), qsizetype(1'000'003)})
        session.tabs.append(sessionWithText(mixed.repeated(length / mixed.size() + 1).left(length)).tabs.first());
    session.selectedTabID = session.tabs.at(1).id;
    ASSERT_TRUE(writer.writeNow(session));
    EXPECT_EQ(test::readFile(path), session.toJson());
    const SessionFile::Contents read = SessionFile(path).read();
    ASSERT_TRUE(read.session) << qPrintable(read.error);
    EXPECT_EQ(*read.session, session);
    EXPECT_TRUE(read.bytes.isEmpty()) << "the bytes of a decoded file are not kept";
    EXPECT_TRUE(SessionFile(path).holds(session));
    SessionData changed = session;
    changed.tabs[2].content.apply({500'000, 1, QStringLiteral("#")});
    EXPECT_FALSE(SessionFile(path).holds(changed));
    changed.tabs[2].content = session.tabs[2].content + u'x';
    EXPECT_FALSE(SessionFile(path).holds(changed));
    changed.tabs[2].content.apply({changed.tabs[2].content.size() - 2, 2, QString()});
    EXPECT_FALSE(SessionFile(path).holds(changed));
}

// The session is written as it is encoded, a piece at a time: a disk that fills up halfway
// through the texts fails the write and leaves the last session whole.
TEST_F(SessionWriterTest, AWriteThatFailsHalfwayLeavesTheLastSessionWhole)
{
    test::SmallFileSystem disk(dir.path(), 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    const SessionData last = sessionWithText(QStringLiteral("written before"));
    ASSERT_TRUE(writer.writeNow(last));
    const QByteArray before = test::readFile(path);

    // Several tabs, each well within the disk, all together more than it holds.
    SessionData large;
    for (int i = 0; i < 6; ++i)
        large.tabs.append(sessionWithText(QString(300 * 1024, QChar(u'a' + i))).tabs.first());
    QString error;
    EXPECT_FALSE(writer.writeNow(large, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("No space left"), Qt::CaseInsensitive)) << qPrintable(error);
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("session.json")})
        << "no half-written file is left behind";
    EXPECT_EQ(writtenText(), QStringLiteral("written before"));
}
