// The editor keeps every line terminator of the original text, through typing, editing
// commands, undo and redo, and maps offsets between the text and the document.
#include "editor/view/EditorTextStorage.h"
#include "editor/view/EditorTextView.h"

#include "fakes/MarkedText.h"
#include "fakes/QStringPrinter.h"
#include "fakes/SettingsWithFakes.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace quillet;
using test::MarkedText;

namespace {

class EditorTextStorageTest : public ::testing::Test
{
protected:
    // The text rebuilt from the document and the terminators it records.
    QString rebuilt() const
    {
        QString text;
        for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
            if (block != view.document()->firstBlock())
                text += EditorTextStorage::terminator(view.storage().lineEndingBefore(block));
            text += block.text();
        }
        return text;
    }

    // Whether every document position maps to its offset in the rebuilt text, and back.
    void expectMapsEveryPosition() const
    {
        qsizetype offset = 0;
        for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
            if (block != view.document()->firstBlock())
                offset += EditorTextStorage::terminator(view.storage().lineEndingBefore(block)).size();
            // The block's characters and the break after it (or the end of the text).
            for (int i = 0; i < block.length(); ++i) {
                EXPECT_EQ(view.storage().textOffset(block.position() + i), offset + i);
                EXPECT_EQ(view.storage().documentPosition(offset + i), block.position() + i);
            }
            offset += block.length() - 1;
        }
    }

    test::SettingsWithFakes settings;
    EditorTextView view{settings.store, settings.notifications};
};

} // namespace

TEST_F(EditorTextStorageTest, KeepsEveryKindOfTerminator)
{
    const QString text = QStringLiteral("a\r\nb\rc\nd") + QChar(0x2029) + QStringLiteral("e") + QChar(0x2028) + QStringLiteral("f\u00a0g\r\n");
    view.setText(text);
    EXPECT_EQ(view.text(), text);
    EXPECT_EQ(view.document()->blockCount(), 6);
    EXPECT_EQ(view.documentText(), QStringLiteral("a\nb\nc\nd\ne") + QChar(0x2028) + QStringLiteral("f\u00a0g\n"));
    EXPECT_FALSE(view.document()->isUndoAvailable());
}

TEST_F(EditorTextStorageTest, MapsOffsetsAcrossCrlf)
{
    view.setText(QStringLiteral("ab\r\ncd\r\n\r\nef"));
    const QList<std::pair<int, qsizetype>> pairs{{0, 0}, {2, 2}, {3, 4}, {5, 6}, {6, 8}, {7, 10}, {9, 12}};
    for (const auto &[position, offset] : pairs) {
        EXPECT_EQ(view.storage().textOffset(position), offset) << position;
        EXPECT_EQ(view.storage().documentPosition(offset), position) << offset;
    }
    EXPECT_EQ(view.storage().documentPosition(3), 2) << "between \\r and \\n: the end of the line";
    MarkedText::load(view, QStringLiteral("ab\r\nc«d\r\n»ef"));
    EXPECT_EQ(view.selectedRange(), (TextRange{5, 3}));
}

TEST_F(EditorTextStorageTest, MixedTerminatorsSurviveCommandsUndoAndRedo)
{
    const QString text = QStringLiteral("one\r\ntwo\nthree\rfour\r\n");
    view.setText(text);
    view.selectDocumentRange(5, 5); // in "two"
    view.moveSelectedLines(false);
    EXPECT_EQ(view.text(), QStringLiteral("two\none\r\nthree\rfour\r\n"));
    view.duplicateLines();
    EXPECT_EQ(view.text(), QStringLiteral("two\ntwo\none\r\nthree\rfour\r\n"));
    view.selectDocumentRange(0, view.document()->characterCount() - 1);
    view.indentSelectedLines();
    EXPECT_EQ(view.text(), QStringLiteral("    two\n    two\n    one\r\n    three\r    four\r\n"));
    view.toggleChecklist();
    EXPECT_EQ(view.text(), QStringLiteral("    - [ ] two\n    - [ ] two\n    - [ ] one\r\n    - [ ] three\r    - [ ] four\r\n"));
    view.outdentSelectedLines();
    EXPECT_EQ(view.text(), QStringLiteral("- [ ] two\n- [ ] two\n- [ ] one\r\n- [ ] three\r- [ ] four\r\n"));

    while (view.document()->isUndoAvailable())
        view.document()->undo();
    EXPECT_EQ(view.text(), text);
    EXPECT_EQ(rebuilt(), text);
    while (view.document()->isRedoAvailable())
        view.document()->redo();
    EXPECT_EQ(view.text(), QStringLiteral("- [ ] two\n- [ ] two\n- [ ] one\r\n- [ ] three\r- [ ] four\r\n"));
}

TEST_F(EditorTextStorageTest, NewLinesEndLikeTheTextAndMoveWithTheirLines)
{
    view.setText(QStringLiteral("a\r\nb"));
    view.moveCursor(QTextCursor::End);
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, QStringLiteral("c"));
    EXPECT_EQ(view.text(), QStringLiteral("a\r\nb\r\nc"));
    view.moveSelectedLines(false);
    EXPECT_EQ(view.text(), QStringLiteral("a\r\nc\r\nb"));
    view.moveSelectedLines(false);
    EXPECT_EQ(view.text(), QStringLiteral("c\r\na\r\nb"));
}

// Edits in texts with mixed terminators: a removal from the start of a line across breaks joins
// lines (the document decides which break stays), and a line emptied between a "\r" and a "\n"
// leaves a text that reads "\r\n" there though it holds two breaks. The text must stay the
// document's, through the edit, what follows it, undo and redo.
TEST_F(EditorTextStorageTest, KeepsTheBreaksOfJoinedAndEmptiedLines)
{
    const struct
    {
        QString start;
        int from;
        int to;
        QString typedAfter; // typed at the end of the edit
        QString expected;
    } cases[] = {
        {QStringLiteral("a\r\nb\nc\rd"), 2, 6, QStringLiteral("x"), QStringLiteral("a\rxd")},
        {QStringLiteral("a\r\nb\nc\rd"), 2, 4, QStringLiteral("x"), QStringLiteral("a\nxc\rd")},
        {QStringLiteral("x\ry\nz\r\n"), 2, 3, QStringLiteral("q"), QStringLiteral("x\rq\nz\r\n")},
        {QStringLiteral("x\ry\nz\r\n"), 2, 3, QString(), QStringLiteral("x\r\nz\r\n")},
    };
    int index = 0;
    for (const auto &[start, from, to, typedAfter, expected] : cases) {
        SCOPED_TRACE(index++);
        view.setText(start);
        QTextCursor cursor(view.document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        EXPECT_EQ(view.text(), rebuilt());
        cursor.insertText(typedAfter);
        EXPECT_EQ(view.text(), rebuilt());
        EXPECT_EQ(view.text(), expected);
        expectMapsEveryPosition();
        const QString typed = view.text();
        while (view.document()->isUndoAvailable())
            view.document()->undo();
        EXPECT_EQ(view.text(), start);
        EXPECT_EQ(view.text(), rebuilt());
        while (view.document()->isRedoAvailable())
            view.document()->redo();
        EXPECT_EQ(view.text(), typed);
        EXPECT_EQ(view.text(), rebuilt());
    }
}

// Random edits, undos and redos through the document must leave the kept text equal to the
// text rebuilt from scratch: in short texts, and in long ones that keep a gap at the place of
// the last edit, read whole after every edit or only now and then (the gap then moves from one
// edit to the next).
TEST_F(EditorTextStorageTest, StaysTrueUnderRandomEditing)
{
    const QStringList pieces{"x", "yz", "\n", "\r\n", "\r", "- [ ] ", "\t", "é", "😀"};
    QRandomGenerator random(516);
    const QString shortTexts[] = {QStringLiteral("one\ntwo\nthree\n"), QStringLiteral("one\r\ntwo\r\nthree"),
                                  QStringLiteral("a\r\nb\nc\rd")};
    const struct
    {
        QString start;
        int readEvery;
    } cases[] = {
        {shortTexts[0], 1},
        {shortTexts[1], 1},
        {shortTexts[2], 1},
        {shortTexts[0].repeated(600), 1},
        {shortTexts[0].repeated(600), 25},
        {shortTexts[1].repeated(600), 25},
        {shortTexts[2].repeated(800), 1},
    };
    for (const auto &[start, readEvery] : cases) {
        view.setText(start);
        // Edits near one another, as typing makes them, and anywhere.
        int near = 0;
        for (int step = 0; step < 300; ++step) {
            const int length = view.document()->characterCount() - 1;
            QTextCursor cursor(view.document());
            near = qBound(0, near + int(random.bounded(41)) - 20, length);
            const int a = random.bounded(4) == 0 ? int(random.bounded(length + 1)) : near;
            const int b = qMin(length, a + int(random.bounded(6)));
            switch (random.bounded(5)) {
            case 0:
            case 1:
                cursor.setPosition(a);
                cursor.setPosition(b, QTextCursor::KeepAnchor);
                cursor.insertText(pieces[random.bounded(pieces.size())]);
                break;
            case 2:
                cursor.setPosition(a);
                cursor.setPosition(b, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                break;
            case 3:
                view.document()->undo();
                break;
            default:
                view.document()->redo();
                break;
            }
            const QString expected = rebuilt();
            ASSERT_EQ(view.textLength(), expected.size()) << "step " << step << " of a text of " << start.size();
            if (step % readEvery == 0 || step == 299) {
                ASSERT_EQ(view.text(), expected) << "step " << step << " of a text of " << start.size();
            }
        }
    }
}

// Longer texts are walked several units at a time: pairs at every place of such a step, and one
// across two steps, must each count once; the positions of many offsets agree with one by one.
TEST_F(EditorTextStorageTest, MapsOffsetsInLongTextsWithEveryTerminator)
{
    QString text;
    for (int i = 0; i < 9; ++i)
        text += QString(i, u'x') + QStringLiteral("\r\n") + QStringLiteral("\r\r\n\n") + QString(i % 3, u'y') + QStringLiteral("\r");
    text += QStringLiteral("\u2029z\n");
    for (const QString &sample : {text, QString(text).replace(QStringLiteral("\r\r\n\n"), QStringLiteral("\r\n\r\n"))
                                            .replace(u'\u2029', u'q').replace(QStringLiteral("\r\r"), QStringLiteral("\r\n"))}) {
        view.setText(sample);
        ASSERT_EQ(view.text(), sample);
        QList<qsizetype> offsets;
        for (qsizetype offset = 0; offset <= sample.size(); ++offset)
            offsets.append(offset);
        const QList<int> positions = view.storage().documentPositions(offsets);
        const QString layout = view.documentText();
        int position = 0;
        for (qsizetype offset = 0; offset <= sample.size(); ++offset) {
            const bool insidePair = offset > 0 && offset < sample.size() && sample[offset - 1] == u'\r' && sample[offset] == u'\n';
            const int expected = insidePair ? position - 1 : position;
            EXPECT_EQ(view.storage().documentPosition(offset), expected) << offset;
            EXPECT_EQ(positions[offset], expected) << offset;
            if (!insidePair && offset < sample.size())
                ++position;
        }
        EXPECT_EQ(position, layout.size());
    }

    // Longer than the walk's counters hold between two tallies.
    const qsizetype lines = 100'000;
    view.setText(QStringLiteral("ab\r\n").repeated(lines) + u'\n');
    EXPECT_EQ(view.storage().documentPositions({8, 4 * lines - 4, 4 * lines + 1}), (QList<int>{6, 3 * lines - 3, 3 * lines + 1}));

    // Mixed terminators in a text read a stretch at a time, with pairs across the ends of the
    // stretches (65,536 units): document positions there map to the offsets a walk gives.
    const QString mixed = QStringLiteral("xx") + QStringLiteral("abc\r\n").repeated(30'000) + u'\n';
    view.setText(mixed);
    QList<qsizetype> offsetOf;
    for (qsizetype offset = 0; offset < mixed.size();) {
        offsetOf.append(offset);
        offset += mixed[offset] == u'\r' && offset + 1 < mixed.size() && mixed[offset + 1] == u'\n' ? 2 : 1;
    }
    offsetOf.append(mixed.size());
    int checked = 0;
    for (int position = 0; position < offsetOf.size(); ++position) {
        const qsizetype offset = offsetOf[position];
        if (qAbs(offset - 65'536) < 8 || qAbs(offset - 131'072) < 8 || offset + 8 > mixed.size() || position < 4) {
            EXPECT_EQ(view.storage().textOffset(position), offset) << position;
            ++checked;
        }
    }
    EXPECT_GT(checked, 30);
}
