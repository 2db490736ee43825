#include "editor/view/EditorDocumentLayout.h"

#include "editor/view/BlockText.h"
#include "editor/view/ListHelper.h"
#include "platform/core/Log.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace quillet {

namespace {

using FormatRanges = QList<QTextLayout::FormatRange>;

constexpr qint64 kSlowLayoutNanoseconds = 4'000'000;

// A wrapped line keeps at least half the width for its text, whatever its indentation.
constexpr double kMaxIndentShare = 0.5;

// The block state of a block whose layout holds formats; Qt starts every block at -1 and keeps
// the state with the block's layout, through splits and joins of lines.
constexpr int kCarriesFormatsState = 0x51F0;

bool isEnabledKind(const WrapIndentStyle &style, const ListKind &kind)
{
    switch (kind.type) {
    case ListKind::Type::Bullet:
        return style.bullets;
    case ListKind::Type::Ordered:
        return style.numbers;
    case ListKind::Type::Unchecked:
    case ListKind::Type::Checked:
        return style.checklists;
    }
    return false;
}

} // namespace

EditorDocumentLayout::EditorDocumentLayout(QTextDocument *document)
    : QPlainTextDocumentLayout(document)
    , m_revision(document->revision())
    , m_blockCount(document->blockCount())
{
}

void EditorDocumentLayout::setWrapIndentStyle(const WrapIndentStyle &style)
{
    if (style == m_style)
        return;
    m_style = style;
    relayoutAll();
}

void EditorDocumentLayout::setWrapWidth(double width)
{
    if (qFuzzyCompare(width, m_wrapWidth))
        return;
    m_wrapWidth = width;
    relayoutAll();
}

void EditorDocumentLayout::relayoutAll()
{
    // Drops every block's lines; blocks are laid out again as they are shown (a text of one
    // line at once, by our own layout).
    documentChanged(0, 0, document()->characterCount());
}

void EditorDocumentLayout::setDefersLongBlocks(bool defer)
{
    if (defer == m_defersLongBlocks)
        return;
    m_defersLongBlocks = defer;
    // The deferred blocks are laid out as the view asks for them.
    if (!defer)
        Q_EMIT update();
}

bool EditorDocumentLayout::isDeferred(const QTextBlock &block) const
{
    return m_defersLongBlocks && block.length() > kCachedLayoutLength;
}

bool EditorDocumentLayout::wraps() const
{
    return document()->defaultTextOption().wrapMode() != QTextOption::NoWrap && m_wrapWidth > 0;
}

double EditorDocumentLayout::availableWidth() const
{
    // The plain-text view clips its painting at the document margin from the right edge, so
    // lines must end before that margin too, even when the horizontal inset is smaller.
    const double rightMargin = qMax(m_horizontalMargin, document()->documentMargin());
    return (m_wrapWidth > 0 ? m_wrapWidth : double(std::numeric_limits<int>::max())) - m_horizontalMargin - rightMargin;
}

void EditorDocumentLayout::setHorizontalMargin(double margin)
{
    if (qFuzzyCompare(margin, m_horizontalMargin))
        return;
    m_horizontalMargin = margin;
    relayoutAll();
}

double EditorDocumentLayout::hangingIndent(const QTextBlock &block, double maximum) const
{
    // Reads only the start of the block, where the indent is decided: a copy of a long line
    // would cost milliseconds per call, and layout asks for every block of every paint.
    if (!block.isValid())
        return 0;
    // The marker after the blanks: a bullet with its checkbox ("- [ ] "), or a number, its
    // leading zeros included, with ". ".
    constexpr int kLongestMarker = 48;
    const int length = block.length() - 1; // without the break
    QString head = BlockText::slice(block, 0, 2 * kLongestMarker);
    double width = 0;
    int position = 0;
    // Blanks past the maximum change nothing, neither as an indent nor before a list marker.
    for (; position < length && qMin(width, static_cast<double>(position) * m_style.spaceWidth) < maximum; ++position) {
        if (position == head.size())
            head += BlockText::slice(block, position, head.size());
        const QChar c = head.at(position);
        if (c == u' ')
            width += m_style.spaceWidth;
        else if (c == u'\t')
            width += m_style.tabWidth;
        else
            break;
    }
    if (m_style.listIndent && position < length) {
        if (head.size() < position + kLongestMarker)
            head += BlockText::slice(block, int(head.size()), position + kLongestMarker - int(head.size()));
        if (const auto item = ListHelper::match(QStringView(head).left(position + kLongestMarker));
            item && isEnabledKind(m_style, item->kind))
            return static_cast<double>(item->contentStart) * m_style.spaceWidth;
    }
    return width;
}

bool EditorDocumentLayout::hasLongUnbrokenRun(const QString &text)
{
    if (text.size() <= kLongUnbrokenRun)
        return false;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongUnbrokenRun)
            return true;
    }
    return false;
}

void EditorDocumentLayout::layoutBlock(const QTextBlock &block) const
{
    if (block.length() > kCachedLayoutLength)
        ++m_longLayoutPasses;
    QElapsedTimer timer;
    timer.start();
    QTextDocument *doc = document();
    const double margin = m_horizontalMargin;
    const double available = availableWidth();
    const double maximum = available * kMaxIndentShare;
    const double indent = wraps() ? qMin(hangingIndent(block, maximum), maximum) : 0.0;

    QTextLayout *layout = block.layout();
    QTextOption option = doc->defaultTextOption();
    // Qt looks for the next break opportunity from the start of every wrapped line, so a line
    // holding one long word (minified code, an encoded blob) took time growing with the square
    // of its length: seconds to minutes for a few hundred thousand characters. Such a block
    // wraps anywhere instead, which lays it out in one pass.
    if (wraps() && option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere
        && hasLongUnbrokenRun(block.text()))
        option.setWrapMode(QTextOption::WrapAnywhere);
    layout->setTextOption(option);
    // Qt drops what it worked out about a block's text (its scripts, break opportunities and
    // glyphs) after laying it out, and works it out again for the whole block at every cursor
    // placed, drawn or hit-tested in it: for a line of megabytes a second each time. A long
    // block keeps it, for as long as its lines.
    layout->setCacheEnabled(block.length() > kCachedLayoutLength);
    layout->beginLayout();
    double y = 0;
    for (int index = 0;; ++index) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        const double x = index == 0 ? 0.0 : indent;
        line.setLeadingIncluded(true);
        line.setLineWidth(available - x);
        line.setPosition(QPointF(margin + x, y));
        y += line.height() + m_style.extraLineSpacing;
        if (line.leading() < 0)
            y += std::ceil(line.leading());
    }
    layout->endLayout();
    if (block.length() > kCachedLayoutLength && layout->lineCount() > 0) {
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        m_longBlockBounds = {layout, layout->lineCount(), last.textStart() + last.textLength(), last.y(),
                             layout->lineAt(0).width(), layout->boundingRect()};
    }

    if (!wraps()) {
        const double width = margin + layout->maximumWidth() + qMax(margin, doc->documentMargin());
        if (width > m_widestLine) {
            m_widestLine = width;
            Q_EMIT const_cast<EditorDocumentLayout *>(this)->documentSizeChanged(documentSize());
        }
    }

    if (timer.nsecsElapsed() > kSlowLayoutNanoseconds) {
        qCInfo(lcDiagnostics, "[Perf] layout of line %d: %.1fms (%d chars, %d lines)", block.blockNumber() + 1,
               double(timer.nsecsElapsed()) / 1e6, block.length() - 1, layout->lineCount());
    }

    const int lineCount = block.isVisible() ? layout->lineCount() : 0;
    if (block.lineCount() != lineCount) {
        const_cast<QTextBlock &>(block).setLineCount(lineCount);
        Q_EMIT const_cast<EditorDocumentLayout *>(this)->documentSizeChanged(documentSize());
    }
}

bool EditorDocumentLayout::hasOwnLayout(const QTextBlock &block) const
{
    // The plain layout, which the view may have run on this block, puts every line at the
    // document margin with no extra spacing.
    const QTextLayout *layout = block.layout();
    const QTextLine first = layout->lineAt(0);
    if (qAbs(first.x() - m_horizontalMargin) >= 0.01)
        return false;
    if (layout->lineCount() < 2)
        return true;
    const QTextLine second = layout->lineAt(1);
    double expectedY = first.height() + m_style.extraLineSpacing;
    if (first.leading() < 0)
        expectedY += std::ceil(first.leading());
    const double maximum = availableWidth() * kMaxIndentShare;
    const double indent = wraps() ? qMin(hangingIndent(block, maximum), maximum) : 0.0;
    const double expectedX = m_horizontalMargin + indent;
    return qAbs(second.y() - expectedY) < 0.01 && qAbs(second.x() - expectedX) < 0.01;
}

QRectF EditorDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid())
        return {};
    QTextLayout *layout = block.layout();
    if (layout->lineCount() == 0 || !hasOwnLayout(block)) {
        if (isDeferred(block)) {
            layout->clearLayout();
            return {};
        }
        layoutBlock(block);
    }
    if (!block.isVisible() || layout->lineCount() == 0)
        return {};
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    double bottom = *laidOutHeight(block);
    double right = layoutBounds(*layout).right();
    if (layout->lineCount() == 1)
        right = qMax(right, last.x() + last.naturalTextWidth());
    if (!block.next().isValid())
        bottom += document()->documentMargin();
    return QRectF(0, 0, right + m_horizontalMargin, bottom);
}

QRectF EditorDocumentLayout::layoutBounds(const QTextLayout &layout) const
{
    const LongBlockBounds &cached = m_longBlockBounds;
    if (cached.layout == &layout && cached.lineCount == layout.lineCount()) {
        const QTextLine last = layout.lineAt(layout.lineCount() - 1);
        if (last.textStart() + last.textLength() == cached.lastLineEnd && last.y() == cached.lastLineY
            && layout.lineAt(0).width() == cached.lineWidth)
            return cached.bounds;
    }
    return layout.boundingRect();
}

QSizeF EditorDocumentLayout::documentSize() const
{
    QSizeF size = QPlainTextDocumentLayout::documentSize();
    if (!wraps())
        size.setWidth(qMax(size.width(), m_widestLine));
    return size;
}

void EditorDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    // The edited line's height before the edit, while its old lines are still there: moving its
    // formats drops them.
    const QTextBlock block = document()->findBlock(from);
    const std::optional<double> oldHeight = block.isValid() ? laidOutHeight(block) : std::nullopt;
    // A change without a new revision only asks for layout; the text is the same.
    const bool textChanged = document()->revision() != m_revision;
    // A new text: its lines are measured afresh as they are laid out.
    if (from == 0 && charsAdded >= document()->characterCount())
        m_widestLine = 0;
    if (textChanged) {
        m_revision = document()->revision();
        moveFormatsWithText(from, charsRemoved, charsAdded);
    }
    const int blockCount = document()->blockCount();
    const bool sameBlockCount = blockCount == m_blockCount;
    m_blockCount = blockCount;

    // A deferred line only drops its lines; it is laid out once it is asked for again.
    if (sameBlockCount && isDeferred(block) && block == document()->findBlock(qMax(0, from + qMax(charsRemoved, charsAdded) - 1))) {
        block.layout()->clearLayout();
        Q_EMIT update(QRectF(0., -document()->documentMargin(), 1000000000., 1000000000.));
        return;
    }

    // A change inside one line of wrapped text (an edit, or a new font or tab width for a text
    // of one line) is laid out here. The plain layout would do the same with its own line
    // breaking, which is slow for long unbroken lines, and then walk every block of the document
    // whenever the widest line gets narrower, which costs milliseconds per keystroke in a long
    // text; that width only matters for horizontal scrolling, which wrapped text never does.
    if (sameBlockCount && wraps() && block.isValid() && block.length() > 0
        && block == document()->findBlock(qMax(0, from + qMax(charsRemoved, charsAdded) - 1))) {
        const int oldLineCount = block.lineCount();
        layoutBlock(block);
        const double height = blockBoundingRect(block).height();
        if (oldHeight.has_value() && qAbs(oldHeight.value() - height) < 0.01) {
            Q_EMIT updateBlock(block);
            return;
        }
        Q_EMIT update(QRectF(0., -document()->documentMargin(), 1000000000., 1000000000.));
        // A new text of one line starts as one line, however many the text before took: laying
        // it out then reports no change of size, and the view kept the old text's scroll range.
        if (oldLineCount == block.lineCount())
            Q_EMIT documentSizeChanged(documentSize());
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

std::optional<double> EditorDocumentLayout::laidOutHeight(const QTextBlock &block) const
{
    const QTextLayout *layout = block.layout();
    if (layout->lineCount() == 0)
        return std::nullopt;
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    double bottom = last.y() + last.height() + m_style.extraLineSpacing;
    if (last.leading() < 0)
        bottom += std::ceil(last.leading());
    return bottom;
}

void EditorDocumentLayout::moveFormatsWithText(int from, int removed, int added)
{
    QTextDocument *doc = document();
    const QTextBlock first = doc->findBlock(from);
    if (!first.isValid())
        return;
    const FormatRanges old = blockFormats(first);
    if (old.isEmpty())
        return;
    const int end = qMin(from + added, doc->characterCount() - 1);
    const QTextBlock last = doc->findBlock(end);
    const int addedBreaks = last.blockNumber() - first.blockNumber();
    const int removedBreaks = m_blockCount - doc->blockCount() + addedBreaks;
    const int offset = from - first.position();
    const int delta = added - removed;

    FormatRanges head;
    FormatRanges tail;
    for (const auto &range : old) {
        const int start = range.start;
        const int stop = range.start + range.length;
        if (addedBreaks == 0 && removedBreaks == 0) {
            // The edit stayed inside the line: positions after it move, text typed inside a
            // range takes on its colour.
            const auto map = [&](int p) { return p <= offset ? p : (p >= offset + removed ? p + delta : offset); };
            if (map(stop) > map(start))
                head.append({map(start), map(stop) - map(start), range.format});
            continue;
        }
        if (start < offset)
            head.append({start, qMin(stop, offset) - start, range.format});
        // The rest of the line now starts the last block of the change.
        if (removedBreaks == 0 && stop > offset + removed) {
            const int shift = end - last.position() - (offset + removed);
            const int tailStart = qMax(start, offset + removed);
            tail.append({tailStart + shift, stop - tailStart, range.format});
        }
    }
    setBlockFormats(first, head);
    if (last != first)
        setBlockFormats(last, tail);
}

bool EditorDocumentLayout::carriesFormats(const QTextBlock &block)
{
    return block.isValid() && block.userState() == kCarriesFormatsState;
}

void EditorDocumentLayout::setBlockFormats(QTextBlock block, const FormatRanges &formats)
{
    if (!block.isValid() || (formats.isEmpty() && !carriesFormats(block)))
        return;
    block.layout()->setFormats(formats);
    block.setUserState(formats.isEmpty() ? -1 : kCarriesFormatsState);
}

void EditorDocumentLayout::clearColors()
{
    bool changed = false;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
        if (!carriesFormats(block))
            continue;
        FormatRanges formats = block.layout()->formats();
        for (auto &range : formats) {
            range.format.clearForeground();
            range.format.clearBackground();
        }
        block.layout()->setFormats(formats);
        changed = true;
    }
    if (changed)
        Q_EMIT update();
}

QList<QTextLayout::FormatRange> EditorDocumentLayout::blockFormats(const QTextBlock &block) const
{
    return carriesFormats(block) ? block.layout()->formats() : FormatRanges();
}

void EditorDocumentLayout::setFormatSpans(const QList<FormatSpan> &spans)
{
    QTextDocument *doc = document();
    std::vector<FormatRanges> perBlock(static_cast<size_t>(doc->blockCount()));
    // Spans come in runs sorted by position (the engine's colours, then each decoration), so
    // the walk goes on from the block of the previous span, keeping its position and number:
    // asking the document for them costs a tree walk each.
    QTextBlock block;
    int blockStart = 0;
    size_t blockIndex = 0;
    const auto seek = [&](int position) {
        block = doc->findBlock(position);
        blockStart = block.position();
        blockIndex = static_cast<size_t>(block.blockNumber());
    };
    const auto advance = [&] {
        blockStart += block.length();
        block = block.next();
        ++blockIndex;
    };
    for (const FormatSpan &span : spans) {
        if (!block.isValid() || span.start < blockStart)
            seek(span.start);
        while (block.isValid() && span.start >= blockStart + block.length())
            advance();
        const int stop = span.start + span.length;
        for (int position = span.start; block.isValid() && position < stop;) {
            const int blockEnd = blockStart + block.length() - 1; // without the break
            const int pieceEnd = qMin(stop, blockEnd);
            if (pieceEnd > position)
                perBlock[blockIndex].append({position - blockStart, pieceEnd - position, span.format});
            position = blockEnd + 1;
            if (position < stop)
                advance();
        }
    }
    int changedFrom = -1;
    int changedTo = -1;
    size_t index = 0;
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next(), ++index) {
        if (perBlock[index].isEmpty() && !carriesFormats(block))
            continue;
        const FormatRanges current = blockFormats(block);
        for (const auto &range : current) {
            if (isSpellingMark(range))
                perBlock[index].append(range);
        }
        if (current == perBlock[index])
            continue;
        // Setting formats drops the block's lines; it is laid out again when shown.
        setBlockFormats(block, perBlock[index]);
        if (changedFrom < 0)
            changedFrom = block.position();
        changedTo = block.position() + block.length();
    }
    if (changedFrom >= 0)
        markFormatsApplied(changedFrom, changedTo);
}

void EditorDocumentLayout::markFormatsApplied(int from, int to)
{
    // Qt notes blocks with new formats as changed and reports them with the next edit, as if
    // the user had changed their text too: that edit would then reach every listener of the
    // document as a change of all those lines. Marking them dirty now settles them at once.
    document()->markContentsDirty(from, to - from);
}

void EditorDocumentLayout::setSpellingMarks(const QTextBlock &block, const QList<QTextLayout::FormatRange> &marks)
{
    if (!block.isValid() || (marks.isEmpty() && !carriesFormats(block)))
        return;
    const FormatRanges current = blockFormats(block);
    FormatRanges formats;
    formats.reserve(current.size() + marks.size());
    for (const auto &range : current) {
        if (!isSpellingMark(range))
            formats.append(range);
    }
    // After the colours and decorations, so the wavy line wins over a link's underline.
    formats += marks;
    if (formats == current)
        return;
    setBlockFormats(block, formats);
    markFormatsApplied(block.position(), block.position() + block.length());
}

} // namespace quillet
