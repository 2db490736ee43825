// The benchmarks' watch over a process they launch (bench/QuilletProcess.h), on /bin/sh: a
// process that ends before its idle time is over, or had ended unnoticed before it began, gives
// no figure of idle processor time but how it ended.
#include "QuilletProcess.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace quillet::test {
namespace {

using namespace std::chrono_literals;

struct IdleCase
{
    const char *name;
    const char *script; // what the process runs in /bin/sh
    // Whether the test lets it end before the idle time begins.
    bool endsBeforeTheWait;
    std::chrono::milliseconds idle;
    QString ended; // how it ended; empty for a figure
};

void PrintTo(const IdleCase &c, std::ostream *out)
{
    *out << c.name;
}

class IdleCpuTest : public ::testing::TestWithParam<IdleCase>
{
};

TEST_P(IdleCpuTest, AFigureOnlyOfAProcessStillThereAtTheEnd)
{
    const IdleCase &c = GetParam();
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(c.script)});
    ASSERT_TRUE(process.waitForStarted());
    const qint64 pid = process.processId();
    if (c.endsBeforeTheWait) {
        // Outside the event loop, in which its QProcess would learn of the end: as in a
        // benchmark, the process has ended and nobody has noticed yet.
        const QDeadlineTimer deadline(scaled(30s));
        while (!hasChildEnded(pid) && !deadline.hasExpired())
            QThread::msleep(1);
        ASSERT_TRUE(hasChildEnded(pid));
    }

    const bench::IdleCpu idle = bench::idleCpu(process, c.idle);
    EXPECT_EQ(idle.ended.toStdString(), c.ended.toStdString());
    ASSERT_EQ(idle.percentOfOneCore.has_value(), c.ended.isEmpty());
    if (idle.percentOfOneCore) {
        EXPECT_GE(*idle.percentOfOneCore, 0.0);
        EXPECT_GE(idle.seconds * 1000.0, double(c.idle.count()));
    }
}

const QString kKilled = QStringLiteral("it ended on signal 9");
const QString kExited = QStringLiteral("it ended with status 3");

// Those that end meanwhile do so long before their idle time is over.
INSTANTIATE_TEST_SUITE_P(
    Ends, IdleCpuTest,
    ::testing::Values(IdleCase{"StillThere", "exec sleep 600", false, 300ms, QString()},
                      IdleCase{"KilledWhileItIdles", "sleep 1; kill -KILL $$", false, scaled(30s), kKilled},
                      IdleCase{"ExitedWhileItIdles", "sleep 1; exit 3", false, scaled(30s), kExited},
                      IdleCase{"KilledBeforeTheIdleTime", "kill -KILL $$", true, 1s, kKilled},
                      IdleCase{"ExitedBeforeTheIdleTime", "exit 3", true, 1s, kExited}),
    [](const ::testing::TestParamInfo<IdleCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillet::test
