#include "model/TextChange.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// The first unit of the buffer that holds the text, wherever in it the text starts.
const QChar *bufferOf(const QString &text)
{
    return text.constData() - text.data_ptr().freeSpaceAtBegin();
}

QString numberedText(qsizetype length)
{
    QString text;
    for (int line = 0; text.size() < length; ++line)
        text += QStringLiteral("line %1 of the text\n").arg(line);
    text.truncate(length);
    return text;
}

} // namespace

// Short and long texts, changes at the start, in the middle and at the end, insertions,
// deletions and replacements of any length, on texts held elsewhere too and on texts of their
// own: the result is always that of a plain replacement, and a text held elsewhere stays as it was.
TEST(TextChange, RandomChangesGiveThePlainReplacement)
{
    QRandomGenerator random(7);
    for (const qsizetype length : {qsizetype(0), qsizetype(100), qsizetype(5000), qsizetype(200'000)}) {
        QString text = numberedText(length);
        QString expected = text;
        for (int round = 0; round < 400; ++round) {
            const qsizetype position = random.bounded(int(text.size()) + 1);
            const qsizetype removed = random.bounded(int(std::min<qsizetype>(text.size() - position, 3000)) + 1) * (random.bounded(3) == 0);
            const int insertedLength = random.bounded(4) == 0 ? random.bounded(3000) : random.bounded(3);
            const TextChange change{position, removed, QString(insertedLength, QChar(u'a' + round % 26))};
            const bool keepOld = random.bounded(8) == 0;
            const QString old = keepOld ? text : QString();
            const QString oldCopy = keepOld ? QString(old.constData(), old.size()) : QString();

            change.applyTo(text);
            expected.replace(position, removed, change.inserted);
            ASSERT_EQ(text, expected) << "length " << length << ", round " << round;
            if (keepOld) {
                ASSERT_EQ(old, oldCopy) << "a text held elsewhere is never changed";
            }
        }
    }
}

// Typing into a long text moves at most the shorter side of it within one buffer, which is
// made anew only when the room kept at its ends runs out.
TEST(TextChange, KeystrokesAreMadeInPlace)
{
    const qsizetype length = 1'000'000;
    const struct
    {
        const char *name;
        qsizetype position;
        qsizetype removed;
        const char16_t *inserted;
    } keys[] = {
        {"typed at the start", 0, 0, u"x"},
        {"typed in the first half", length / 3, 0, u"x"},
        {"typed in the second half", 2 * length / 3, 0, u"x"},
        {"typed at the end", length, 0, u"x"},
        {"deleted in the first half", length / 3, 1, u""},
        {"deleted in the second half", 2 * length / 3, 1, u""},
        {"replaced", length / 2, 1, u"yz"},
    };
    for (const auto &key : keys) {
        QString text = numberedText(length);
        QString expected = text;
        const TextChange first{key.position, key.removed, QString::fromUtf16(key.inserted)};
        first.applyTo(text); // the text gets room at its ends
        expected.replace(first.position, first.removed, first.inserted);
        int newBuffers = 0;
        for (int n = 0; n < 500; ++n) {
            const QChar *buffer = bufferOf(text);
            const qsizetype position = std::min(key.position + n, text.size() - key.removed);
            const TextChange change{position, key.removed, QString::fromUtf16(key.inserted)};
            change.applyTo(text);
            expected.replace(change.position, change.removed, change.inserted);
            newBuffers += bufferOf(text) != buffer;
        }
        EXPECT_EQ(newBuffers, 0) << key.name;
        EXPECT_EQ(text, expected) << key.name;
    }
}
