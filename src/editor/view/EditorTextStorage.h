#pragma once

#include "model/TabText.h"
#include "model/TextChange.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace quillet {

// The terminator that ended a line in the original text.
enum class LineEnding : quint8 {
    LineFeed,
    CarriageReturnLineFeed,
    CarriageReturn,
    ParagraphSeparator, // U+2029
    FrameStart,         // U+FDD0
    FrameEnd,           // U+FDD1
};

// Keeps the text of an editor true to the original while the text document shows it.
//
// The document starts a new block at every line terminator ("\r\n", "\r", "\n", U+2029...)
// and keeps a single paragraph separator for each. This class remembers which terminator
// each break stands for, keeps an up-to-date copy of the text in its original form (so the
// whole text is at hand after every keystroke without walking the document), and converts
// between document positions and text offsets (both in UTF-16 code units).
//
// A text whose breaks are all alike is "uniform": every break is that terminator, and new
// breaks typed by the user become the same. Only a text with mixed terminators marks the
// blocks whose break differs, in a block-format property; because block formats belong to
// the document, undo and redo restore them with the text. A new break takes the terminator
// of the break before the line it was split from, as the new line takes that line's format;
// typing gives it the terminator that ends the line instead (EditorEditing).
//
// The text always reads back as the document's lines. In a text with mixed terminators an edit
// can leave a "\r" break directly before the "\n" of the next break (the line between them
// empty, as when a line is emptied or a line is broken at its end), which would read as one
// "\r\n" break: such a "\r" break is written with the text's most common terminator instead, or,
// in a text where "\r" is the most common, the "\n" break is written as "\r". The breaks keep
// the terminators they record, so the "\r" comes back once the line holds text again.
//
// A byte-order mark at the start of the text is kept there but is not part of the document:
// nothing can be typed or moved before it, and the document's text (what is coloured) leaves
// it out.
class EditorTextStorage final : public QObject
{
    Q_OBJECT

public:
    explicit EditorTextStorage(QTextDocument &document, QObject *parent = nullptr);

    // Replaces the whole text. `load` puts the text into the document (the view's own setter,
    // which turns every terminator into a break); the undo history is cleared afterwards. A tab's
    // text is kept as it is given, one buffer with the giver's.
    void setText(const TabText &content, const std::function<void(const QString &)> &load);

    // The text with its original terminators. As one string it is built when asked for: what runs
    // at every keystroke reads content() instead.
    const QString &text() const { return m_text.toString(); }
    const TabText &content() const { return m_text; }

    // Someone who keeps the same text, such as the tab store: each change is handed to it with
    // the text before the change, which it changes and hands back. Both then hold one buffer,
    // and neither has to copy the text for a keystroke.
    using ChangeKeeper = std::function<TabText(TabText &&text, const TextChange &change)>;
    void setChangeKeeper(ChangeKeeper keeper) { m_changeKeeper = std::move(keeper); }
    // The text as the document holds it, every terminator written as "\n", so offsets in it
    // are document positions.
    QString documentText() const;
    // Whether every break is written "\n".
    bool usesOnlyLineFeeds() const { return !m_mixed && m_defaultEnding == LineEnding::LineFeed; }

    // The terminator the break before the block records (the block must not be the first).
    LineEnding lineEndingBefore(const QTextBlock &block) const;
    // The terminator the break is written with in text(): the one it records, unless that would
    // read back together with the next break or the one before.
    LineEnding writtenLineEndingBefore(const QTextBlock &block) const;
    // Records the terminator of the break before the block as part of the cursor's edit.
    void setLineEndingBefore(QTextCursor &cursor, const QTextBlock &block, LineEnding ending);
    // The terminator new breaks get by default.
    LineEnding defaultLineEnding() const { return m_defaultEnding; }

    static QString terminator(LineEnding ending);
    static LineEnding endingOf(QStringView terminator);

    // Offsets in text() for document positions, and back; both are clamped to the text. An
    // offset between the "\r" and "\n" of one terminator maps to the end of its line.
    qsizetype textOffset(int documentPosition) const;
    int documentPosition(qsizetype textOffset) const;
    // The same for many offsets in ascending order, in one walk over the text.
    QList<int> documentPositions(const QList<qsizetype> &textOffsets) const;

private:
    void contentsChange(int from, int removed, int added);
    // Widens a change of the document (positions in the new document, lengths in document
    // characters) over the breaks next to it whose written terminators may have changed with it.
    void widenOverRewrittenBreaks(int &from, int &added, int &removed) const;
    // The text of a range of the document, each break written with its terminator.
    QString originalText(int from, int length) const;
    void rebuild();

    QTextDocument &m_document;
    TabText m_text;
    ChangeKeeper m_changeKeeper;
    LineEnding m_defaultEnding = LineEnding::LineFeed;
    // The terminator most breaks had when the text was set.
    LineEnding m_commonEnding = LineEnding::LineFeed;
    bool m_mixed = false;
    // The units of the text before the document's first character: 1 for a byte-order mark.
    qsizetype m_leadingMark = 0;
    bool m_loading = false;
    int m_documentLength = 0;
    // The document's blocks after the last change, to tell where a change joined lines.
    int m_blockCount = 1;
};

} // namespace quillet
