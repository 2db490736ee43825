#include "editor/view/EditorTextStorage.h"

#include "editor/view/TextLines.h"
#include "platform/core/Log.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

namespace {

// The block-format property that marks a break whose terminator differs from the default.
constexpr int kLineEndingProperty = QTextFormat::UserProperty + 0x51;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kByteOrderMark = 0xFEFF;

int documentLength(const QTextDocument &document)
{
    return document.characterCount() - 1;
}

// The number of "\r\n" pairs that end by `end`, eight units at a time where the processor can:
// a string search per pair costs several times as much in a text of short lines.
qsizetype crlfPairsBefore(QStringView text, qsizetype end)
{
    const char16_t *units = text.utf16();
    qsizetype pairs = 0;
    qsizetype i = 1;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi16(u'\r');
    const __m128i lf = _mm_set1_epi16(u'\n');
    const __m128i ones = _mm_set1_epi16(1);
    // Each 16-bit lane counts the pairs at its place, emptied before it could overflow.
    constexpr qsizetype kStepsPerFlush = 0x7FFF;
    while (i + 8 <= end) {
        __m128i counts = _mm_setzero_si128();
        for (qsizetype steps = 0; steps < kStepsPerFlush && i + 8 <= end; ++steps, i += 8) {
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i - 1));
            const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
            // A lane that holds a pair is all ones, that is -1.
            counts = _mm_sub_epi16(counts, _mm_and_si128(_mm_cmpeq_epi16(before, cr), _mm_cmpeq_epi16(at, lf)));
        }
        alignas(16) qint32 sums[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(sums), _mm_madd_epi16(counts, ones));
        pairs += qsizetype(sums[0]) + sums[1] + sums[2] + sums[3];
    }
#endif
    for (; i < end; ++i)
        pairs += (units[i - 1] == u'\r') & (units[i] == u'\n');
    return pairs;
}

} // namespace

EditorTextStorage::EditorTextStorage(QTextDocument &document, QObject *parent)
    : QObject(parent)
    , m_document(document)
{
    m_documentLength = documentLength(m_document);
    rebuild();
    connect(&m_document, &QTextDocument::contentsChange, this, &EditorTextStorage::contentsChange);
}

QString EditorTextStorage::terminator(LineEnding ending)
{
    switch (ending) {
    case LineEnding::LineFeed:
        return QStringLiteral("\n");
    case LineEnding::CarriageReturnLineFeed:
        return QStringLiteral("\r\n");
    case LineEnding::CarriageReturn:
        return QStringLiteral("\r");
    case LineEnding::ParagraphSeparator:
        return QString(QChar(kParagraphSeparator));
    case LineEnding::FrameStart:
        return QString(QChar(0xFDD0));
    case LineEnding::FrameEnd:
        return QString(QChar(0xFDD1));
    }
    return QStringLiteral("\n");
}

LineEnding EditorTextStorage::endingOf(QStringView terminator)
{
    if (terminator == u"\r\n")
        return LineEnding::CarriageReturnLineFeed;
    if (terminator.isEmpty())
        return LineEnding::LineFeed;
    switch (terminator.front().unicode()) {
    case u'\r':
        return LineEnding::CarriageReturn;
    case kParagraphSeparator:
        return LineEnding::ParagraphSeparator;
    case 0xFDD0:
        return LineEnding::FrameStart;
    case 0xFDD1:
        return LineEnding::FrameEnd;
    default:
        return LineEnding::LineFeed;
    }
}

void EditorTextStorage::setText(const TabText &content, const std::function<void(const QString &)> &load)
{
    const QString &text = content.toString();
    // Find the terminators: the first one becomes the default, any other makes the text mixed.
    std::optional<LineEnding> first;
    bool mixed = false;
    std::array<qsizetype, 6> counts{};
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = TextLines::terminatorLengthAt(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        const LineEnding ending = endingOf(QStringView(text).sliced(i, length));
        if (!first)
            first = ending;
        else if (*first != ending)
            mixed = true;
        ++counts[static_cast<size_t>(ending)];
        i += length;
    }
    m_defaultEnding = first.value_or(LineEnding::LineFeed);
    m_mixed = mixed;
    // Ties go to the first in the order of the enumeration: "\n", then "\r\n", then "\r".
    m_commonEnding = static_cast<LineEnding>(std::max_element(counts.cbegin(), counts.cend()) - counts.cbegin());
    m_leadingMark = text.startsWith(QChar(kByteOrderMark)) ? 1 : 0;

    m_loading = true;
    load(m_leadingMark ? text.sliced(m_leadingMark) : text);
    if (m_mixed) {
        QTextCursor cursor(&m_document);
        cursor.beginEditBlock();
        QTextBlock block = m_document.firstBlock();
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype length = TextLines::terminatorLengthAt(text, i);
            if (length == 0) {
                ++i;
                continue;
            }
            block = block.next();
            const LineEnding ending = endingOf(QStringView(text).sliced(i, length));
            if (ending != m_defaultEnding)
                setLineEndingBefore(cursor, block, ending);
            i += length;
        }
        cursor.endEditBlock();
    }
    m_document.clearUndoRedoStacks();
    m_document.setModified(false);
    m_loading = false;

    m_text = content;
    m_documentLength = documentLength(m_document);
    m_blockCount = m_document.blockCount();
}

LineEnding EditorTextStorage::lineEndingBefore(const QTextBlock &block) const
{
    if (!m_mixed)
        return m_defaultEnding;
    const QVariant value = block.blockFormat().property(kLineEndingProperty);
    return value.isValid() ? static_cast<LineEnding>(value.toInt()) : m_defaultEnding;
}

void EditorTextStorage::setLineEndingBefore(QTextCursor &cursor, const QTextBlock &block, LineEnding ending)
{
    if (!m_mixed && ending == m_defaultEnding)
        return;
    if (lineEndingBefore(block) == ending && m_mixed)
        return;
    m_mixed = true;
    const QTextCursor saved = cursor;
    cursor.setPosition(block.position());
    QTextBlockFormat format = block.blockFormat();
    if (ending == m_defaultEnding)
        format.clearProperty(kLineEndingProperty);
    else
        format.setProperty(kLineEndingProperty, static_cast<int>(ending));
    cursor.setBlockFormat(format);
    cursor.setPosition(saved.anchor());
    cursor.setPosition(saved.position(), QTextCursor::KeepAnchor);
}

QString EditorTextStorage::documentText() const
{
    const QStringView text = QStringView(m_text.toString()).sliced(qMin(m_leadingMark, m_text.size()));
    if (usesOnlyLineFeeds())
        return m_leadingMark ? text.toString() : m_text.toString();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = TextLines::terminatorLengthAt(text, i);
        result.append(length ? QChar(u'\n') : text[i]);
        i += length ? length : 1;
    }
    return result;
}

qsizetype EditorTextStorage::textOffset(int documentPosition) const
{
    const int position = qBound(0, documentPosition, m_documentLength);
    if (!m_mixed && m_defaultEnding != LineEnding::CarriageReturnLineFeed)
        return m_leadingMark + position;
    if (!m_mixed)
        return m_leadingMark + position + m_document.findBlock(position).blockNumber();
    // Mixed terminators: walk the text, a "\r\n" counting as one document character, a stretch at
    // a time, so that no whole string of the text is built for a keystroke.
    constexpr qsizetype kStretch = 64 * 1024;
    qsizetype offset = m_leadingMark;
    int counted = 0;
    while (counted < position && offset < m_text.size()) {
        // One unit past the stretch, so that a "\r\n" across its end is seen whole.
        const QString stretch = m_text.mid(offset, kStretch + 1);
        const qsizetype end = qMin(kStretch, stretch.size());
        qsizetype walked = 0;
        for (; counted < position && walked < end; ++counted)
            walked += qMax<qsizetype>(1, TextLines::terminatorLengthAt(stretch, walked));
        offset += walked;
    }
    return offset;
}

int EditorTextStorage::documentPosition(qsizetype textOffset) const
{
    return documentPositions({textOffset}).constFirst();
}

QList<int> EditorTextStorage::documentPositions(const QList<qsizetype> &textOffsets) const
{
    QList<int> positions;
    positions.reserve(textOffsets.size());
    // Every terminator is one document character but "\r\n", which is two characters here.
    const bool pairsCount = m_mixed || m_defaultEnding == LineEnding::CarriageReturnLineFeed;
    const QStringView text = QStringView(m_text.toString()).sliced(qMin(m_leadingMark, m_text.size()));
    qsizetype walked = 0;
    qsizetype pairs = 0;
    for (const qsizetype textOffset : textOffsets) {
        qsizetype offset = qBound<qsizetype>(walked, textOffset - m_leadingMark, text.size());
        // An offset inside a "\r\n" stands for the end of its line; so no pair straddles `walked`.
        if (offset > 0 && offset < text.size() && text[offset - 1] == u'\r' && text[offset] == u'\n')
            --offset;
        if (pairsCount) {
            pairs += crlfPairsBefore(text.sliced(walked), offset - walked);
            walked = offset;
        }
        positions.append(static_cast<int>(offset - pairs));
    }
    return positions;
}

void EditorTextStorage::contentsChange(int from, int removed, int added)
{
    // The removed count is derived from the document's lengths below, which stay exact where
    // the reported counts include the document's closing separator.
    Q_UNUSED(removed);
    if (m_loading)
        return;
    const int newLength = documentLength(m_document);
    // Changes that touch the end of the document also count its closing separator.
    int addedInText = qMin(added, newLength - from);
    int removedInText = addedInText - (newLength - m_documentLength);
    if (from < 0 || addedInText < 0 || removedInText < 0 || from + removedInText > m_documentLength) {
        qCWarning(lcDiagnostics) << "[Editor] Unexpected document change; rebuilding the text";
        m_documentLength = newLength;
        rebuild();
        return;
    }

    // The text outside the widened range is unchanged, so the offset of its start can be found in
    // the new document.
    if (m_mixed)
        widenOverRewrittenBreaks(from, addedInText, removedInText);
    m_blockCount = m_document.blockCount();
    const qsizetype start = textOffset(from);
    QString inserted = originalText(from, addedInText);
    qsizetype end = start + removedInText;
    if (m_mixed || m_defaultEnding == LineEnding::CarriageReturnLineFeed) {
        // Each removed document character stands for one or two units of the text.
        const QString removedText = m_text.mid(start, 2 * qsizetype(removedInText) + 1);
        qsizetype walked = 0;
        for (int counted = 0; counted < removedInText && walked < removedText.size(); ++counted)
            walked += qMax<qsizetype>(1, TextLines::terminatorLengthAt(removedText, walked));
        end = start + walked;
    }
    m_documentLength = newLength;
    if (end < start || end > m_text.size()) {
        qCWarning(lcDiagnostics) << "[Editor] Document change out of step with the text; rebuilding the text";
        rebuild();
        return;
    }
    const TextChange change{start, end - start, std::move(inserted)};
    if (m_changeKeeper)
        m_text = m_changeKeeper(std::move(m_text), change);
    else
        m_text.apply(change);
}

void EditorTextStorage::rebuild()
{
    m_text = m_text.mid(0, m_leadingMark) + originalText(0, m_documentLength);
    m_blockCount = m_document.blockCount();
}

} // namespace quillet
