#include "model/TabText.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quillet;

namespace {

QString numberedText(qsizetype length)
{
    QString text;
    for (int line = 0; text.size() < length; ++line)
        text += QStringLiteral("line %1 of the text\n").arg(line);
    text.truncate(length);
    return text;
}

// Every way of reading the text agrees with the expected one.
void expectReadsAs(const TabText &text, const QString &expected, const std::string &where)
{
    ASSERT_EQ(text.size(), expected.size()) << where;
    EXPECT_EQ(text.isEmpty(), expected.isEmpty()) << where;
    const qsizetype step = std::max<qsizetype>(1, expected.size() / 97);
    for (qsizetype i = 0; i < expected.size(); i += step)
        ASSERT_EQ(text.at(i), expected.at(i)) << where << ", unit " << i;
    for (const qsizetype from : {qsizetype(0), expected.size() / 3, expected.size() - 5}) {
        for (const qsizetype length : {qsizetype(0), qsizetype(7), qsizetype(3000), qsizetype(-1)})
            ASSERT_EQ(text.mid(from, length), expected.mid(std::max<qsizetype>(0, from), length)) << where;
    }
    ASSERT_EQ(text.toString(), expected) << where;
}

} // namespace

// Short and long texts, changes at the start, in the middle and at the end, insertions,
// deletions and replacements of any length, on texts held elsewhere too and on texts of their
// own, read between the changes or not: the result is always that of a plain replacement, and a
// text held elsewhere stays as it was.
TEST(TabText, RandomChangesGiveThePlainReplacement)
{
    QRandomGenerator random(7);
    for (const qsizetype length : {qsizetype(0), qsizetype(100), qsizetype(5000), qsizetype(200'000)}) {
        TabText text = numberedText(length);
        QString expected = text.toString();
        for (int round = 0; round < 400; ++round) {
            const qsizetype position = random.bounded(int(text.size()) + 1);
            const qsizetype removed = random.bounded(int(std::min<qsizetype>(text.size() - position, 3000)) + 1) * (random.bounded(3) == 0);
            const int insertedLength = random.bounded(4) == 0 ? random.bounded(3000) : random.bounded(3);
            const TextChange change{position, removed, QString(insertedLength, QChar(u'a' + round % 26))};
            const bool keepOld = random.bounded(8) == 0;
            const TabText old = keepOld ? text : TabText();
            const QString oldCopy = keepOld ? QString(expected.constData(), expected.size()) : QString();
            // A whole string taken now must not change with the text either.
            const QString taken = random.bounded(10) == 0 ? text.toString() : QString();
            const QString takenCopy(taken.constData(), taken.size());

            text.apply(change);
            expected.replace(position, removed, change.inserted);
            ASSERT_EQ(text.size(), expected.size()) << "length " << length << ", round " << round;
            if (round % 16 == 0) {
                ASSERT_EQ(text.toString(), expected) << "length " << length << ", round " << round;
            }
            if (keepOld) {
                ASSERT_EQ(old.toString(), oldCopy) << "a text held elsewhere is never changed";
            }
            ASSERT_EQ(taken, takenCopy) << "a string taken from the text is never changed";
        }
        expectReadsAs(text, expected, "length " + std::to_string(length));
    }
}

// One change of each kind, on a short text and on a long one already split by an earlier change:
// at the start, in the middle, at the end, on either side of the earlier change and across it,
// and changes that cut or join surrogate pairs and "\r\n" pairs unit by unit.
TEST(TabText, ChangesAtEveryPlace)
{
    const QString face = QString::fromUtf16(u"😀");
    constexpr qsizetype kToTheEnd = -1;
    const struct
    {
        const char *name;
        bool fromEnd; // the position counts back from the end
        qsizetype position;
        qsizetype removed;
        QString inserted;
    } changes[] = {
        {"typed at the start", false, 0, 0, QStringLiteral("x")},
        {"typed in the middle", false, 1000, 0, QStringLiteral("x")},
        {"typed at the end", true, 0, 0, QStringLiteral("x")},
        {"deleted at the start", false, 0, 3, QString()},
        {"deleted at the end", true, 3, 3, QString()},
        {"deleted before an earlier change", false, 400, 10, QString()},
        {"deleted after an earlier change", false, 1600, 10, QString()},
        {"deleted across an earlier change", false, 990, 20, QString()},
        {"replaced across an earlier change", false, 995, 10, QStringLiteral("abc")},
        {"a surrogate pair typed", false, 1000, 0, face},
        {"a surrogate pair typed after its high half", false, 1004, 0, face},
        {"half of a surrogate pair removed", false, 1003, 1, QString()},
        {"a crlf split", false, 1006, 0, QStringLiteral("\r\n")},
        {"a long paste", false, 1000, 0, numberedText(70'000)},
        {"everything removed", false, 0, kToTheEnd, QString()},
    };
    for (const qsizetype length : {qsizetype(2000), qsizetype(300'000)}) {
        QString start = numberedText(length);
        // After the text that the first change below inserts: a surrogate pair, then a "\r\n".
        start.replace(1000, 2, face);
        start.insert(1002, u"\r\n");
        for (const auto &change : changes) {
            const std::string where = std::string(change.name) + ", length " + std::to_string(length);
            TabText text = start;
            QString expected = start;
            // A first change at 1000 splits the text there; the change below meets it.
            const TextChange opening{1000, 0, QStringLiteral("new")};
            text.apply(opening);
            expected.replace(opening.position, opening.removed, opening.inserted);

            const qsizetype position = change.fromEnd ? expected.size() - change.position : change.position;
            const qsizetype removed = change.removed == kToTheEnd ? expected.size() - position : change.removed;
            text.apply({position, removed, change.inserted});
            expected.replace(position, removed, change.inserted);
            expectReadsAs(text, expected, where);
        }
    }
}

// Copies share the text until one changes; the other keeps what it had, whether the text was in
// pieces or whole when copied, and so does a whole string taken from it.
TEST(TabText, CopiesKeepTheirText)
{
    const QString start = numberedText(100'000);
    for (const bool joinedFirst : {false, true}) {
        TabText text = start;
        text.apply({5000, 0, QStringLiteral("typed")});
        const QString whole = joinedFirst ? text.toString() : QString();

        const TabText shared = text;
        EXPECT_TRUE(shared.isSharedWith(text));
        for (int key = 0; key < 20; ++key)
            text.apply({5005 + key, 0, QStringLiteral("m")});
        text.apply({4000, 2000, QString()});
        QString before = start;
        before.insert(5000, u"typed");
        EXPECT_EQ(shared, before);
        if (joinedFirst) {
            EXPECT_EQ(whole, before);
        }
        QString after = before;
        after.insert(5005, QString(20, u'm'));
        after.remove(4000, 2000);
        EXPECT_EQ(text, after);
        EXPECT_FALSE(shared.isSharedWith(text));
    }
}

// A copy is read whole on another thread while the original goes on changing, as a session
// written in the background reads the tabs' texts: the reader sees the text of the moment of
// the copy, and the writer's text comes out right.
TEST(TabText, CopyReadOnAnotherThreadWhileTheOriginalChanges)
{
    const QString start = numberedText(200'000);
    TabText text = start;
    text.apply({100'000, 0, QStringLiteral("x")});
    QString expected = start;
    expected.insert(100'000, u'x');

    for (int round = 0; round < 20; ++round) {
        const TabText copy = text;
        const QString copyExpected = expected;
        std::atomic<bool> same = false;
        std::thread reader([&] { same = copy.toString() == copyExpected && copy.size() == copyExpected.size(); });
        for (int key = 0; key < 50; ++key) {
            const TextChange change{100'001 + round * 50 + key, 0, QStringLiteral("y")};
            text.apply(change);
            expected.insert(change.position, change.inserted);
        }
        reader.join();
        ASSERT_TRUE(same) << "round " << round;
    }
    EXPECT_EQ(text, expected);
}
