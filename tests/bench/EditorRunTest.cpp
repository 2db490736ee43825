// The benchmarks' watch over an editor (bench/EditorRun), on a stand-in editor: a run counts
// only where the editor was still there when the run asked it to quit; one that ended before
// fails with how it ended, whatever it had shown.
#include "EditorRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>

namespace quillet::test {
namespace {

using namespace std::chrono_literals;

// Lines of text the stand-in must show before it is typed into, as the benchmarks ask of editors.
constexpr int kTextLines = 12;

struct EndCase
{
    const char *name;
    // After the letter typed at the launch: "kill" or "exit" once the stand-in has kept a
    // processor busy for a while, or nothing.
    QString afterLetter;
    // Whether the test kills it once it is quiet, before the run asks it to quit.
    bool killedOnceQuiet;
    QString settled; // what settle() answers
    QString quit;    // what quit() answers
};

void PrintTo(const EndCase &c, std::ostream *out)
{
    *out << c.name;
}

class EditorRunTest : public ::testing::TestWithParam<EndCase>
{
protected:
    void SetUp() override
    {
        QString why;
        if (!bench::EditorRun::desktopReady(&why))
            GTEST_SKIP() << why.toStdString();
    }
};

TEST_P(EditorRunTest, ARunCountsOnlyWhereTheEditorIsThereToQuit)
{
    const EndCase &c = GetParam();
    QStringList arguments;
    if (!c.afterLetter.isEmpty()) {
        // Busy long enough for the run to see the letter before the stand-in ends.
        arguments = {QStringLiteral("--after-letter"), c.afterLetter, QString::number(scaled(3s).count())};
    }
    bench::EditorRun run(QStringLiteral(QUILLET_STAND_IN_EDITOR), arguments, bench::EditorRun::makeHome());
    ASSERT_EQ(run.launch(kTextLines).toStdString(), "");
    EXPECT_EQ(run.settle().toStdString(), c.settled.toStdString());
    if (c.killedOnceQuiet) {
        ASSERT_EQ(::kill(pid_t(run.processId()), SIGKILL), 0);
        ASSERT_TRUE(waitUntil([&] { return hasChildEnded(run.processId()); }));
    }
    EXPECT_EQ(run.quit().toStdString(), c.quit.toStdString());
}

const QString kKilled = QStringLiteral("it ended on signal 9 after its letter showed");
const QString kExited = QStringLiteral("it ended with status 0 after its letter showed");

INSTANTIATE_TEST_SUITE_P(
    Ends, EditorRunTest,
    ::testing::Values(EndCase{"QuitWhenAsked", QString(), false, QString(), QString()},
                      EndCase{"KilledWhileItsQuietIsAwaited", QStringLiteral("kill"), false, kKilled, kKilled},
                      EndCase{"ExitedWhileItsQuietIsAwaited", QStringLiteral("exit"), false, kExited, kExited},
                      EndCase{"KilledOnceQuiet", QString(), true, QString(), kKilled}),
    [](const ::testing::TestParamInfo<EndCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillet::test
