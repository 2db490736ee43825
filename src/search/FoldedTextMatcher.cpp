#include "search/FoldedTextMatcher.h"

#include "platform/UnicodeText.h"

#include <QHash>

#include <array>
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
                continue;
            }
            const QString folded = foldCodePoint(unit);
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

    char16_t single(char16_t unit) const { return m_single[unit]; }

private:
    // A private-use code point that folds to itself, taken as the marker.
    static constexpr char16_t kLonger = 0xF8FF;
    std::array<char16_t, 0x10000> m_single{};
    QHash<char16_t, QString> m_longer;
};

bool isGraphemeBoundary(QStringView text, qsizetype index)
{
    return UnicodeText::graphemeBoundaryAtOrBefore(text, index) == index;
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
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype start = std::max<qsizetype>(0, from); start < size; ++start) {
        const char16_t unit = data[start];
        // Most text is ASCII: the only ASCII units that can begin a match are the first
        // letter in either case. Anything else may fold to it and takes the slow path.
        if (unit < 0x80 && unit != m_first && unit != m_firstUpper)
            continue;
        if (QChar::isLowSurrogate(unit))
            continue;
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
    while (matched < m_folded.size()) {
        if (index >= text.size())
            return 0;
        qsizetype units = 0;
        const QStringView folded = table.fold(text, index, units, scratch);
        // The folding of one character is matched whole: a query ending inside "ß" or inside
        // a decomposed "é" does not match there.
        if (folded.size() > m_folded.size() - matched
            || QStringView(m_folded).sliced(matched, folded.size()) != folded)
            return 0;
        matched += folded.size();
        index += units;
    }
    return index - start;
}

} // namespace quillet
