// The editor keeps every line terminator of the original text, through typing, editing
// commands, undo and redo, and maps offsets between the text and the document.
#include "editor/view/EditorTextStorage.h"
#include "editor/view/EditorTextView.h"
#include "editor/view/TextLines.h"

#include "fakes/MarkedText.h"
#include "fakes/QStringPrinter.h"
#include "fakes/SettingsWithFakes.h"

#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <functional>

using namespace quillet;
using test::MarkedText;

namespace {

using Action = std::function<void(EditorTextView &)>;

Action key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return [=](EditorTextView &view) { QTest::keyClick(&view, k, modifiers); };
}

class EditorTextStorageTest : public ::testing::Test
{
protected:
    // The text rebuilt from the document and the terminators its breaks are written with, after
    // the byte-order mark the text starts with, if any.
    QString rebuilt() const
    {
        QString text = mark;
        for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
            if (block != view.document()->firstBlock())
                text += EditorTextStorage::terminator(view.storage().writtenLineEndingBefore(block));
            text += block.text();
        }
        return text;
    }

    // The lines the text reads back as, without their terminators (and without the mark).
    static QStringList linesOf(QStringView text)
    {
        if (text.startsWith(QChar(0xFEFF)))
            text = text.sliced(1);
        QStringList lines{QString()};
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype length = TextLines::terminatorLengthAt(text, i);
            if (length > 0)
                lines.append(QString());
            else
                lines.last() += text[i];
            i += qMax<qsizetype>(length, 1);
        }
        return lines;
    }

    // The lines the document shows.
    QStringList documentLines() const
    {
        QStringList lines;
        for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next())
            lines.append(block.text());
        return lines;
    }

    // Whether every document position maps to its offset in the rebuilt text, and back.
    void expectMapsEveryPosition() const
    {
        qsizetype offset = mark.size();
        for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
            if (block != view.document()->firstBlock())
                offset += EditorTextStorage::terminator(view.storage().writtenLineEndingBefore(block)).size();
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
    // The byte-order mark the text starts with, or nothing.
    QString mark;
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
// would leave a text that reads "\r\n" there though it holds two breaks (see
// ALoneCarriageReturnNeverEndsUpBeforeALineFeed). The text must stay the document's, through the
// edit, what follows it, undo and redo.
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
        {QStringLiteral("x\ry\nz\r\n"), 2, 3, QString(), QStringLiteral("x\n\nz\r\n")},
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
        EXPECT_EQ(linesOf(view.text()), documentLines());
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

// Edits that leave a "\r" break directly before the "\n" of the next one, the line between them
// empty, as the keys of a user make them: the text would read the two breaks as one "\r\n", and
// a save or the session would drop the empty line. The text must read back as the lines shown,
// through the edit, undo and redo, and the "\r" comes back once the line holds text again.
TEST_F(EditorTextStorageTest, ALoneCarriageReturnNeverEndsUpBeforeALineFeed)
{
    const Action moveUpThrice = [](EditorTextView &v) {
        for (int i = 0; i < 3; ++i)
            v.moveSelectedLines(false);
    };
    const Action deleteAndType = [](EditorTextView &v) {
        QTest::keyClick(&v, Qt::Key_Delete);
        QTest::keyClicks(&v, QStringLiteral("Y"));
    };
    const struct
    {
        const char *name;
        QString before; // with the selection, see MarkedText
        Action action;
        QString after;
    } cases[] = {
        {"a line broken at its end", QStringLiteral("abc\rdef|\nghi\n"), key(Qt::Key_Return), QStringLiteral("abc\rdef\n\nghi\n")},
        {"a line emptied by Delete", QStringLiteral("abc\r|X\ndef\n"), key(Qt::Key_Delete), QStringLiteral("abc\n\ndef\n")},
        {"a line emptied by Backspace", QStringLiteral("abc\r«X»\ndef\n"), key(Qt::Key_Backspace), QStringLiteral("abc\n\ndef\n")},
        {"a line cut", QStringLiteral("AAA\r«BBB»\nCCC\n"), key(Qt::Key_X, Qt::ControlModifier), QStringLiteral("AAA\n\nCCC\n")},
        {"an empty line moved up", QStringLiteral("AAA\rBBB\nCCC\r\nDDD\n|"), moveUpThrice, QStringLiteral("AAA\n\nBBB\nCCC\r\nDDD")},
        {"\"\\r\\n\" the most common", QStringLiteral("a\r\nb\r\nc\r|X\nd\r\n"), key(Qt::Key_Delete), QStringLiteral("a\r\nb\r\nc\r\n\nd\r\n")},
        {"\"\\r\\n\" the most common, two empty lines", QStringLiteral("a\r\nb\r\nc\r\r|X\nd\r\n"), key(Qt::Key_Delete), QStringLiteral("a\r\nb\r\nc\r\r\n\nd\r\n")},
        {"empty lines before it, all the way", QStringLiteral("a\n\nb\r\r|X\nc\n"), key(Qt::Key_Delete), QStringLiteral("a\n\nb\n\n\nc\n")},
        {"\"\\r\" the most common", QStringLiteral("a\rb\rX|\nc\r"), key(Qt::Key_Backspace), QStringLiteral("a\rb\r\rc\r")},
        {"\"\\r\" the most common, empty lines after it", QStringLiteral("a\r\rX|\n\nb\r"), key(Qt::Key_Backspace), QStringLiteral("a\r\r\r\rb\r")},
        {"the line filled again", QStringLiteral("abc\r|X\ndef\n"), deleteAndType, QStringLiteral("abc\rY\ndef\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MarkedText::load(view, c.before);
        c.action(view);
        EXPECT_EQ(view.text(), c.after);
        EXPECT_EQ(linesOf(view.text()), documentLines());
        EXPECT_EQ(view.text(), rebuilt());
        expectMapsEveryPosition();
        while (view.document()->isUndoAvailable())
            view.document()->undo();
        EXPECT_EQ(view.text(), MarkedText::parse(c.before).text);
        while (view.document()->isRedoAvailable())
            view.document()->redo();
        EXPECT_EQ(view.text(), c.after);
    }
}

// In a text with mixed terminators, a new line typed in a line takes the terminator that ends
// that line; in the last line, which has none, the one before it. Undo and redo keep both.
TEST_F(EditorTextStorageTest, ANewLineTakesTheBreakOfTheLineItIsTypedIn)
{
    const struct
    {
        const char *name;
        QString before; // with the selection, see MarkedText
        QString after;
    } cases[] = {
        {"at the end of a line ending in \"\\r\"", QStringLiteral("aa\nbb|\rcc"), QStringLiteral("aa\nbb\r\rcc")},
        {"at the end of a line ending in \"\\n\"", QStringLiteral("aa\rbb|\ncc"), QStringLiteral("aa\rbb\n\ncc")},
        {"inside a line ending in \"\\r\"", QStringLiteral("aa\nb|b\rcc"), QStringLiteral("aa\nb\rb\rcc")},
        {"inside a line ending in \"\\r\\n\"", QStringLiteral("a|a\r\nbb\rcc"), QStringLiteral("a\r\na\r\nbb\rcc")},
        {"over a selection across lines", QStringLiteral("a«a\nb»b\rcc"), QStringLiteral("a\rb\rcc")},
        {"in the last line", QStringLiteral("aa\rbb\ncc|"), QStringLiteral("aa\rbb\ncc\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MarkedText::load(view, c.before);
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(view.text(), c.after);
        EXPECT_EQ(view.text(), rebuilt());
        expectMapsEveryPosition();
        view.document()->undo();
        EXPECT_EQ(view.text(), MarkedText::parse(c.before).text);
        view.document()->redo();
        EXPECT_EQ(view.text(), c.after);
    }
}

// A byte-order mark starts the text but not the document: the insertion point at the start, a
// selection of everything and the commands on the first line all begin after it, and it stays
// first through every edit, undo and redo.
TEST_F(EditorTextStorageTest, AByteOrderMarkStaysFirstAndOutsideTheDocument)
{
    const QString text = QStringLiteral("\ufeffone\r\ntwo\r\n");
    mark = QStringLiteral("\ufeff");
    view.setText(text);
    EXPECT_EQ(view.documentText(), QStringLiteral("one\ntwo\n"));
    EXPECT_EQ(view.document()->firstBlock().text(), QStringLiteral("one"));
    expectMapsEveryPosition();
    EXPECT_EQ(view.storage().documentPosition(0), 0);

    view.moveCursor(QTextCursor::Start);
    EXPECT_EQ(view.selectedRange(), (TextRange{1, 0}));
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClicks(&view, QStringLiteral("A"));
    EXPECT_EQ(view.text(), QStringLiteral("\ufeffAone\r\ntwo\r\n"));
    view.moveSelectedLines(true);
    EXPECT_EQ(view.text(), QStringLiteral("\ufefftwo\r\nAone\r\n"));
    view.setSelectedRange({0, 4});
    EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("two"));
    view.selectAll();
    QTest::keyClicks(&view, QStringLiteral("B"));
    EXPECT_EQ(view.text(), QStringLiteral("\ufeffB"));
    EXPECT_EQ(view.text(), rebuilt());
    expectMapsEveryPosition();

    while (view.document()->isUndoAvailable())
        view.document()->undo();
    EXPECT_EQ(view.text(), text);
    while (view.document()->isRedoAvailable())
        view.document()->redo();
    EXPECT_EQ(view.text(), QStringLiteral("\ufeffB"));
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
                                  QStringLiteral("a\r\nb\nc\rd"),
                                  // Lone "\r" breaks among more "\n", "\r\n" and "\r" ones, with empty lines.
                                  QStringLiteral("abc\rX\n\ndef\n\r\rghi\n"), QStringLiteral("a\r\nb\rX\nc\r\n\r\n"),
                                  QStringLiteral("a\rb\rX\nc\r\r\n\r"), QStringLiteral("\ufeffA\rX\nB\n")};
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
        {shortTexts[3], 1},
        {shortTexts[4], 1},
        {shortTexts[5], 1},
        {shortTexts[6], 1},
        {shortTexts[3].repeated(500), 1},
    };
    for (const auto &[start, readEvery] : cases) {
        mark = start.startsWith(QChar(0xFEFF)) ? QStringLiteral("\ufeff") : QString();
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
                ASSERT_EQ(linesOf(view.text()), documentLines()) << "step " << step << " of a text of " << start.size();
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
