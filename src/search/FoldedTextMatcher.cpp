#include "search/FoldedTextMatcher.h"

#include "platform/core/UnicodeText.h"

#include <QHash>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <memory>

namespace quillet {

namespace {

QString foldOnce(char32_t codePoint)
{
    const QString original = QString::fromUcs4(&codePoint, 1);
    // Qt's own folding is one to one; the special casings that expand ("ß" to "SS", "ﬁ" to
    // "FI") show up in the upper case, whose lower case is then the full folding.
    const QString upper = original.toUpper();
    return upper.size() > original.size() ? upper.toLower() : original.toCaseFolded();
}

// Case folding plus canonical decomposition of one code point. Folding only per code point
// keeps offsets into the searched text exact; decomposing makes composed and decomposed
// accents meet.
QString foldCodePoint(char32_t codePoint)
{
    QString folded = foldOnce(codePoint);
    // A one-to-one folding can land on a letter that folds further ("ẞ" to "ß" to "ss").
    for (int round = 0; round < 2; ++round) {
        QString again;
        for (const char32_t next : folded.toUcs4())
            again += foldOnce(next);
        if (again == folded)
            break;
        folded = again;
    }
    return folded.normalized(QString::NormalizationForm_D);
}

// The foldings of the Basic Multilingual Plane, made once: one unit where a code unit folds to
// one unit, else the longer folding from the side table.
class FoldTable
{
public:
    FoldTable()
    {
        for (char32_t unit = 0; unit < 0x10000; ++unit) {
            if (unit >= 0xD800 && unit < 0xE000) {
                m_single[unit] = char16_t(unit);
                m_firstUnit[unit] = char16_t(unit);
                continue;
            }
            const QString folded = foldCodePoint(unit);
            m_firstUnit[unit] = folded.at(0).unicode();
            if (folded.size() == 1 && folded.at(0).unicode() != kLonger) {
                m_single[unit] = folded.at(0).unicode();
            } else {
                m_single[unit] = kLonger;
                m_longer.insert(char16_t(unit), folded);
            }
        }
    }

    static const FoldTable &instance()
    {
        static const auto table = std::make_unique<FoldTable>();
        return *table;
    }

    // The folding of the code point that starts at `index`; `units` gets its length in `text`.
    QStringView fold(QStringView text, qsizetype index, qsizetype &units, QString &scratch) const
    {
        const char16_t unit = text[index].unicode();
        if (QChar::isHighSurrogate(unit) && index + 1 < text.size() && QChar::isLowSurrogate(text[index + 1].unicode())) {
            units = 2;
            scratch = foldCodePoint(QChar::surrogateToUcs4(unit, text[index + 1].unicode()));
            return scratch;
        }
        units = 1;
        if (m_single[unit] != kLonger)
            return QStringView(&m_single[unit], 1);
        return m_longer.find(unit).value();
    }

    // The first unit of the folding of a code unit that is not a surrogate.
    char16_t firstUnit(char16_t unit) const { return m_firstUnit[unit]; }

private:
    // A private-use code point that folds to itself, taken as the marker.
    static constexpr char16_t kLonger = 0xF8FF;
    std::array<char16_t, 0x10000> m_single{};
    std::array<char16_t, 0x10000> m_firstUnit{};
    QHash<char16_t, QString> m_longer;
};

bool isGraphemeBoundary(QStringView text, qsizetype index)
{
    return UnicodeText::graphemeBoundaryAtOrBefore(text, index) == index;
}

// The first index at or after `start` that holds one of the two ASCII units or any unit
// outside ASCII; `size` when there is none. Eight units at a time where the processor can.
qsizetype skipToCandidate(const char16_t *data, qsizetype start, qsizetype size, char16_t first, char16_t firstUpper)
{
    qsizetype index = start;
#if defined(__SSE2__)
    const __m128i lower = _mm_set1_epi16(short(first));
    const __m128i upper = _mm_set1_epi16(short(firstUpper));
    const __m128i outsideAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; index + 8 <= size; index += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + index));
        const __m128i wanted = _mm_or_si128(_mm_cmpeq_epi16(units, lower), _mm_cmpeq_epi16(units, upper));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, outsideAscii), zero);
        const int mask = _mm_movemask_epi8(_mm_or_si128(wanted, _mm_andnot_si128(ascii, _mm_set1_epi16(-1))));
        if (mask != 0)
            return index + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; index < size; ++index) {
        const char16_t unit = data[index];
        if (unit >= 0x80 || unit == first || unit == firstUpper)
            return index;
    }
    return size;
}

} // namespace

FoldedTextMatcher::FoldedTextMatcher(QStringView query)
{
    const FoldTable &table = FoldTable::instance();
    QString scratch;
    for (qsizetype index = 0; index < query.size();) {
        qsizetype units = 0;
        m_folded += table.fold(query, index, units, scratch);
        index += units;
    }
    if (!m_folded.isEmpty()) {
        m_first = m_folded.at(0).unicode();
        m_firstUpper = m_first < 0x80 ? QChar::toUpper(m_first) : m_first;
    }
}

std::optional<TextRange> FoldedTextMatcher::indexIn(QStringView text, qsizetype from) const
{
    if (m_folded.isEmpty())
        return std::nullopt;
    const FoldTable &table = FoldTable::instance();
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    // Folding keeps a code point in its plane: only a code point outside the Basic Multilingual
    // Plane can fold to a folding that starts with a high surrogate.
    const bool firstIsSurrogate = QChar::isSurrogate(m_first);
    for (qsizetype start = std::max<qsizetype>(0, from); start < size; ++start) {
        start = skipToCandidate(data, start, size, m_first, m_firstUpper);
        if (start == size)
            break;
        const char16_t unit = data[start];
        // Most text is ASCII: the only ASCII units that can begin a match are the first
        // letter in either case. Other units are sorted out by the first unit of their folding.
        if (unit < 0x80) {
            if (unit != m_first && unit != m_firstUpper)
                continue;
        } else if (QChar::isSurrogate(unit)) {
            if (!firstIsSurrogate || QChar::isLowSurrogate(unit))
                continue;
        } else if (table.firstUnit(unit) != m_first) {
            continue;
        }
        const qsizetype length = matchLengthAt(text, start);
        if (length > 0 && isGraphemeBoundary(text, start) && isGraphemeBoundary(text, start + length))
            return TextRange{start, length};
    }
    return std::nullopt;
}

qsizetype FoldedTextMatcher::matchLengthAt(QStringView text, qsizetype start) const
{
    const FoldTable &table = FoldTable::instance();
    QString scratch;
    qsizetype matched = 0; // units of the folded query
    qsizetype index = start;
    const char16_t *folded = QStringView(m_folded).utf16();
    while (matched < m_folded.size()) {
        if (index >= text.size())
            return 0;
        const char16_t unit = text[index].unicode();
        if (unit < 0x80) {
            const char16_t lower = unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit;
            if (folded[matched] != lower)
                return 0;
            ++matched;
            ++index;
            continue;
        }
        qsizetype units = 0;
        const QStringView character = table.fold(text, index, units, scratch);
        // The folding of one character is matched whole: a query ending inside "ß" or inside
        // a decomposed "é" does not match there.
        if (character.size() > m_folded.size() - matched
            || QStringView(m_folded).sliced(matched, character.size()) != character)
            return 0;
        matched += character.size();
        index += units;
    }
    return index - start;
}

} // namespace quillet
