// The real executable under Xvfb, in a temporary home, while another application copies twice
// a second and never pauses: the history on disk keeps up with the copies, so killing Quillet
// with SIGKILL loses only what was copied in the last moments.
#include "clipboard/store/ClipboardEntry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace quillet::test {
namespace {

using namespace std::chrono_literals;

constexpr int kCopyIntervalMs = 500;

class ClipboardKillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(makeTemporaryHome(dir.path(), environment));
    }

    void TearDown() override
    {
        for (QProcess *process : {&quillet, &peer}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString historyPath() const { return path("data") + QStringLiteral("/Quillet/clipboard.json"); }

    void start(QProcess &process, const QString &program, const QStringList &arguments)
    {
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted());
    }

    // Up once it answers a later launch; the sanitizer build on a busy machine takes a while.
    // A launch that finds no answer starts an editor of its own: it is ended with the wait.
    bool answersRequests()
    {
        return waitUntil(
            [&] {
                QProcess probe;
                probe.setProcessEnvironment(environment);
                probe.start(QStringLiteral(QUILLET_EXECUTABLE), {QStringLiteral("--toggle")});
                if (probe.waitForFinished(30000))
                    return probe.exitCode() == 0;
                probe.kill();
                probe.waitForFinished();
                return false;
            },
            60s);
    }

    // The numbers of the streamed copies that the history file holds, newest first.
    QList<int> savedCopies() const
    {
        QList<int> numbers;
        const auto entries = ClipboardEntry::decodeList(readFile(historyPath()));
        for (const ClipboardEntry &entry : entries.value_or(QList<ClipboardEntry>())) {
            if (entry.text && entry.text->startsWith(QLatin1String("copy ")))
                numbers.append(entry.text->mid(5).toInt());
        }
        return numbers;
    }

    // Reads what the peer printed; answers the number of its latest copy.
    int latestCopy()
    {
        while (peer.canReadLine()) {
            const QByteArray line = peer.readLine().trimmed();
            if (line.startsWith("copied "))
                m_latest = line.mid(7).toInt();
        }
        return m_latest;
    }

    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QProcess quillet;
    QProcess peer;
    int m_latest = 0;
};

TEST_F(ClipboardKillTest, ASteadyStreamOfCopiesIsOnDiskWhenQuilletIsKilled)
{
    start(quillet, QStringLiteral(QUILLET_EXECUTABLE), {});
    // A later launch before the socket exists would start a second Quillet of its own.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path("run") + QStringLiteral("/quillet.socket")); }, 60s));
    ASSERT_TRUE(answersRequests()) << "Quillet takes no requests";
    start(peer, QStringLiteral(QUILLET_CLIPBOARD_PEER),
          {QStringLiteral("copy-stream"), QStringLiteral("copy"), QString::number(kCopyIntervalMs)});

    // The copies never pause for a second, yet they reach the disk while they go on.
    ASSERT_TRUE(waitUntil([&] { return !savedCopies().isEmpty(); }, 30s))
        << "nothing saved after " << latestCopy() << " copies";
    const int firstSaved = savedCopies().constLast();

    // Killed right after a copy, a few seconds of copies later.
    constexpr int kStreamed = 12;
    ASSERT_TRUE(waitUntil([&] { return latestCopy() >= firstSaved + kStreamed; }, 60s));
    ::kill(static_cast<pid_t>(quillet.processId()), SIGKILL);
    const int lastCopied = latestCopy();
    ASSERT_TRUE(quillet.waitForFinished(30000));
    peer.kill();
    peer.waitForFinished();

    // Lost at most: what came in the last second before the kill, plus the copy under way
    // and one that Quillet had not looked at yet (more under the sanitizers, which slow it).
    const int mayBeLost = environment.contains(QStringLiteral("ASAN_OPTIONS")) ? 8 : 4;
    const QList<int> saved = savedCopies();
    QList<int> expected;
    for (int n = lastCopied - mayBeLost; n >= firstSaved; --n)
        expected.append(n);
    ASSERT_FALSE(saved.isEmpty());
    const QList<int> older = saved.mid(saved.indexOf(lastCopied - mayBeLost));
    EXPECT_EQ(older, expected) << "copies " << firstSaved << " to " << lastCopied;
}

} // namespace
} // namespace quillet::test
