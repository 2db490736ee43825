// A history file that ends early, as a crash or a full disk leaves it: the entries read whole
// are kept and shown, the file as it was is kept beside it, and the user is told.
#include "fakes/ClipboardHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace quillet::test {
namespace {

QStringList texts(const QList<ClipboardEntry> &entries)
{
    QStringList out;
    for (const ClipboardEntry &entry : entries)
        out.append(entry.isImage() ? QStringLiteral("<image>") : entry.text.value_or(QStringLiteral("<none>")));
    return out;
}

QUuid idOf(char digit)
{
    return QUuid::fromString(QStringLiteral("%1-%2-%2-%2-%3").arg(QString(8, QChar::fromLatin1(digit)),
                                                              QString(4, QChar::fromLatin1(digit)),
                                                              QString(12, QChar::fromLatin1(digit))));
}

// Five entries, newest first, as a save writes them; the fourth text holds a character written
// as an escape.
QByteArray wholeHistory()
{
    return ClipboardEntry::encodeList({
        ClipboardEntry::makeText(QStringLiteral("first"), Timestamp(800000005), idOf('1')),
        ClipboardEntry::makeImage(ClipboardEntry::newImageFileName(), Timestamp(800000004), idOf('2')),
        ClipboardEntry::makeText(QStringLiteral("third"), Timestamp(800000003), idOf('3')),
        ClipboardEntry::makeText(QStringLiteral("the fourth text\x01!"), Timestamp(800000002.75), idOf('4')),
        ClipboardEntry::makeText(QStringLiteral("fifth"), Timestamp(800000001), idOf('5')),
    });
}

struct CutCase
{
    const char *name;
    // The file ends right before the first place where this text stands.
    QByteArray cutBefore;
    QStringList kept;
};

class ClipboardCutOffHistoryTest : public ::testing::TestWithParam<CutCase>
{
protected:
    ClipboardHarness h;
};

TEST_P(ClipboardCutOffHistoryTest, KeepsTheEntriesReadWholeAndTellsTheRest)
{
    const QByteArray whole = wholeHistory();
    const qsizetype cut = whole.indexOf(GetParam().cutBefore);
    ASSERT_GT(cut, 0) << whole.constData();
    const QByteArray bytes = whole.left(cut);
    writeFile(h.historyPath(), bytes);

    auto store = h.makeStore();
    EXPECT_EQ(texts(store->entries()), GetParam().kept);
    const QString told = store->takeLoadProblem();
    EXPECT_TRUE(told.contains(QStringLiteral("1 of the entries"))) << qPrintable(told);
    EXPECT_TRUE(told.contains(store->backupPath())) << qPrintable(told);
    EXPECT_EQ(readFile(store->backupPath()), bytes);
    EXPECT_EQ(fileMode(store->backupPath()), 0600);

    // The next copy is saved with every entry read.
    store->startMonitoring();
    h.pasteboard.copyText(QStringLiteral("new"));
    h.scheduler.advance(Seconds(2));
    const std::optional<QList<ClipboardEntry>> saved = ClipboardEntry::decodeList(readFile(h.historyPath()));
    ASSERT_TRUE(saved);
    EXPECT_EQ(texts(*saved), QStringList{QStringLiteral("new")} + GetParam().kept);
    EXPECT_EQ(readFile(store->backupPath()), bytes);
}

const QStringList kFirstThree = {QStringLiteral("first"), QStringLiteral("<image>"), QStringLiteral("third")};

INSTANTIATE_TEST_SUITE_P(
    Files, ClipboardCutOffHistoryTest,
    ::testing::Values(CutCase{"InsideTheFourthText", "rth text", kFirstThree},
                      CutCase{"InsideAnEscapeOfTheFourth", "0001!", kFirstThree},
                      CutCase{"InsideTheFourthId", "4444-4444-444444444444", kFirstThree},
                      CutCase{"InsideAKeyOfTheFourth", "mestamp\":800000002.75", kFirstThree},
                      CutCase{"InsideTheFourthTimestamp", ".75", kFirstThree},
                      CutCase{"AfterTheCommaBeforeTheFourth", "{\"id\":\"44444444", kFirstThree},
                      CutCase{"AfterTheFourth", ",{\"id\":\"55555555",
                              kFirstThree + QStringList{QStringLiteral("the fourth text\x01!")}},
                      CutCase{"BeforeTheFirst", "{", QStringList()}),
    [](const ::testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillet::test
