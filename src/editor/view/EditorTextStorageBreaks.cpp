// How the breaks of the document are written in the kept text: each with the terminator it
// records, except where the text would read two breaks as one.
#include "editor/view/EditorTextStorage.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace quillet {

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;

bool isEmptyLine(const QTextBlock &block)
{
    return block.length() == 1;
}

// The terminators breaks are written with. A "\r" break directly before the "\n" of the next one
// (the line between them empty) would read back as one "\r\n" break:
// - where "\r" is not the text's most common terminator, that "\r" break is written with the most
//   common one. Where that is "\n", a run of empty lines behind "\r" breaks is written so all the
//   way back;
// - where it is, the "\n" break is written "\r", and so on over the empty lines after it.
// A walk over blocks in document order looks at each run of empty lines once.
class WrittenEndings
{
public:
    WrittenEndings(const EditorTextStorage &storage, bool mixed, LineEnding common)
        : m_storage(storage)
        , m_mixed(mixed)
        , m_common(common)
    {
    }

    LineEnding before(const QTextBlock &block)
    {
        const LineEnding recorded = m_storage.lineEndingBefore(block);
        if (!m_mixed)
            return recorded;
        return m_common == LineEnding::CarriageReturn ? afterEmptyCarriageReturn(block, recorded)
                                                      : beforeLineFeed(block, recorded);
    }

private:
    // "\r" less common: a "\r" break before an empty line whose next break is written "\n".
    LineEnding beforeLineFeed(const QTextBlock &block, LineEnding recorded)
    {
        if (recorded != LineEnding::CarriageReturn || !isEmptyLine(block))
            return recorded;
        const int number = block.blockNumber();
        if (number < m_runStart || number > m_runEnd) {
            // The empty lines behind "\r" breaks from this one on, and the break after them.
            const bool carries = m_common == LineEnding::LineFeed;
            m_runStart = number;
            m_runEnd = number;
            m_runRewritten = false;
            for (QTextBlock next = block.next(); next.isValid(); next = next.next(), ++m_runEnd) {
                const LineEnding ending = m_storage.lineEndingBefore(next);
                if (ending == LineEnding::LineFeed) {
                    m_runRewritten = true;
                    break;
                }
                if (!carries || ending != LineEnding::CarriageReturn || !isEmptyLine(next))
                    break;
            }
        }
        return m_runRewritten ? m_common : recorded;
    }

    // "\r" most common: a "\n" break after an empty line whose break is written "\r".
    LineEnding afterEmptyCarriageReturn(const QTextBlock &block, LineEnding recorded)
    {
        if (recorded != LineEnding::LineFeed)
            return recorded;
        bool rewritten = false;
        // Back over the empty lines before it behind "\n" breaks, to the break that decides.
        for (QTextBlock previous = block.previous(); previous.isValid() && previous.previous().isValid() && isEmptyLine(previous);
             previous = previous.previous()) {
            if (previous.blockNumber() == m_lastNumber) {
                rewritten = m_lastWritten == LineEnding::CarriageReturn;
                break;
            }
            const LineEnding ending = m_storage.lineEndingBefore(previous);
            if (ending != LineEnding::LineFeed) {
                rewritten = ending == LineEnding::CarriageReturn;
                break;
            }
        }
        m_lastNumber = block.blockNumber();
        m_lastWritten = rewritten ? LineEnding::CarriageReturn : recorded;
        return m_lastWritten;
    }

    const EditorTextStorage &m_storage;
    const bool m_mixed;
    const LineEnding m_common;
    // The run of empty lines looked at last, by block numbers, and whether its breaks are rewritten.
    int m_runStart = 0;
    int m_runEnd = -1;
    bool m_runRewritten = false;
    // The break written last after an empty line, by the number of its block.
    int m_lastNumber = -1;
    LineEnding m_lastWritten = LineEnding::LineFeed;
};

} // namespace

LineEnding EditorTextStorage::writtenLineEndingBefore(const QTextBlock &block) const
{
    return WrittenEndings(*this, m_mixed, m_commonEnding).before(block);
}

QString EditorTextStorage::originalText(int from, int length) const
{
    QTextCursor cursor(&m_document);
    cursor.setPosition(from);
    cursor.setPosition(from + length, QTextCursor::KeepAnchor);
    QString raw = cursor.selectedText();
    if (usesOnlyLineFeeds())
        return raw.replace(QChar(kParagraphSeparator), QChar(u'\n'));
    QString result;
    result.reserve(raw.size() + raw.count(QChar(kParagraphSeparator)));
    QTextBlock block = m_document.findBlock(from);
    WrittenEndings written(*this, m_mixed, m_commonEnding);
    for (const QChar c : std::as_const(raw)) {
        if (c == QChar(kParagraphSeparator)) {
            block = block.next();
            result += terminator(written.before(block));
        } else {
            result += c;
        }
    }
    return result;
}

void EditorTextStorage::widenOverRewrittenBreaks(int &from, int &added, int &removed) const
{
    // Lines were joined where the change took away more breaks than it put in.
    const int breaksPutIn = m_document.findBlock(from + added).blockNumber() - m_document.findBlock(from).blockNumber();
    const bool linesJoined = m_blockCount + breaksPutIn > m_document.blockCount();
    const auto widen = [&](int before, int after) {
        from -= before;
        added += before + after;
        removed += before + after;
    };
    // The break before the block that starts at `from` lies outside the reported range, yet its
    // terminator may have changed: a block format set there is reported from the block's start,
    // blocks joined by a removal that starts at a block's start keep the last one's format, and
    // the line after it may have been emptied or filled.
    if (from > 0 && m_document.findBlock(from).position() == from)
        widen(1, 0);
    // Empty lines before it whose "\r" breaks are written with the next break in mind.
    if (m_commonEnding != LineEnding::CarriageReturn) {
        for (QTextBlock block = m_document.findBlock(from); from > 0 && isEmptyLine(block) && block.previous().isValid();
             block = block.previous()) {
            if (lineEndingBefore(block) != LineEnding::CarriageReturn)
                break;
            widen(1, 0);
            if (m_commonEnding != LineEnding::LineFeed)
                break;
        }
        return;
    }
    // Or, where "\r" is the most common, the "\n" break after the line at its end, and after the
    // empty lines that follow. That line may have been emptied or filled, or, where lines were
    // joined, the break after it is another; unless it held text before the change and still does
    // and no lines were joined.
    QTextBlock block = m_document.findBlock(from + added);
    if (block.position() < from && !isEmptyLine(block) && !linesJoined)
        return;
    for (QTextBlock next = block.next(); next.isValid() && lineEndingBefore(next) == LineEnding::LineFeed; next = next.next()) {
        widen(0, next.position() - (from + added));
        if (!isEmptyLine(next))
            break;
    }
}

} // namespace quillet
