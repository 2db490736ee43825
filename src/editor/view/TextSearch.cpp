/*
 * Finds a plain pattern by sliding a window of its length over the text and moving on by distances
 * from tables the constructor fills. Pattern and text pass through the same folding, so one plain
 * comparison serves both case modes. The public searches rest on forwardFrom and backwardFrom,
 * which give -1 for no match; next and previous wrap around by searching a second time.
 */
#include "editor/view/TextSearch.h"

#include <memory>

namespace quillet {

namespace {

// The simple case folding of every UTF-16 unit: a search reads one for each unit it looks at,
// and Qt's property lookup behind QChar::toCaseFolded costs a call each time.
const std::array<char16_t, 0x10000> &caseFoldingTable()
{
    static const auto table = [] {
        auto folded = std::make_unique<std::array<char16_t, 0x10000>>();
        for (char32_t c = 0; c < 0x10000; ++c)
            (*folded)[c] = QChar::toCaseFolded(char16_t(c));
        return folded;
    }();
    return *table;
}

} // namespace

// m_folding has to be set before the body runs, because unit() folds the pattern through it. It
// points into a static table, so it stays valid for the life of the object.
TextSearch::TextSearch(QStringView pattern, Qt::CaseSensitivity caseSensitivity)
    : m_ignoresCase(caseSensitivity == Qt::CaseInsensitive)
    , m_folding(m_ignoresCase ? caseFoldingTable().data() : nullptr)
{
    m_pattern.reserve(pattern.size());
    for (const QChar c : pattern)
        m_pattern.append(QChar(unit(c.unicode())));
    const qsizetype length = m_pattern.size();
    m_forwardSkip.fill(length + 1);
    m_backwardSkip.fill(qMax<qsizetype>(length, 1));
    const char16_t *p = QStringView(m_pattern).utf16();
    // Later places overwrite earlier ones, so a bucket keeps its smallest distance and units that
    // share a low byte cannot make a search jump over a match. For "abc" the distances are 3, 2
    // and 1, and 4 for every other bucket.
    for (qsizetype i = 0; i < length; ++i)
        m_forwardSkip[p[i] % kSkipBuckets] = length - i;
    // Runs downwards so that the smallest distance stays. Place 0 is left out: a distance of 0
    // would hold backwardFrom at the same spot forever.
    for (qsizetype i = length - 1; i > 0; --i)
        m_backwardSkip[p[i] % kSkipBuckets] = i;
}

bool TextSearch::matchesAt(const char16_t *at) const
{
    const char16_t *p = QStringView(m_pattern).utf16();
    for (qsizetype i = 0; i < m_pattern.size(); ++i) {
        if (unit(at[i]) != p[i])
            return false;
    }
    return true;
}

qsizetype TextSearch::forwardFrom(QStringView text, qsizetype from) const
{
    const qsizetype length = m_pattern.size();
    if (length == 0)
        return -1;
    const char16_t *t = text.utf16();
    const char16_t last = QStringView(m_pattern).utf16()[length - 1];
    for (qsizetype i = qMax<qsizetype>(from, 0); i + length <= text.size();) {
        if (unit(t[i + length - 1]) == last && matchesAt(t + i))
            return i;
        // No unit lies past the window here, so the lookup below would read beyond the text.
        if (i + length == text.size())
            break;
        // By the unit just past the window (Sunday's variant), which moves on further than the
        // window's own last unit would.
        i += m_forwardSkip[unit(t[i + length]) % kSkipBuckets];
    }
    return -1;
}

qsizetype TextSearch::backwardFrom(QStringView text, qsizetype last) const
{
    const qsizetype length = m_pattern.size();
    if (length == 0)
        return -1;
    const char16_t *t = text.utf16();
    const char16_t first = QStringView(m_pattern).utf16()[0];
    for (qsizetype i = qMin(last, text.size() - length); i >= 0;) {
        const char16_t c = unit(t[i]);
        if (c == first && matchesAt(t + i))
            return i;
        i -= m_backwardSkip[c % kSkipBuckets];
    }
    return -1;
}

std::optional<qsizetype> TextSearch::next(QStringView text, qsizetype from) const
{
    qsizetype found = forwardFrom(text, qBound<qsizetype>(0, from, text.size()));
    if (found < 0)
        found = forwardFrom(text, 0);
    if (found < 0)
        return std::nullopt;
    return found;
}

std::optional<qsizetype> TextSearch::previous(QStringView text, qsizetype before) const
{
    // With a pattern of 3 units and `before` at 10, a match may start at 7 at the latest. A
    // negative start finds nothing, which leads to the wrap below.
    qsizetype found = backwardFrom(text, qBound<qsizetype>(0, before, text.size()) - m_pattern.size());
    if (found < 0)
        found = backwardFrom(text, text.size());
    if (found < 0)
        return std::nullopt;
    return found;
}

bool TextSearch::matchesAt(QStringView text, qsizetype location, qsizetype length) const
{
    if (m_pattern.isEmpty() || length != m_pattern.size() || location < 0 || location + length > text.size())
        return false;
    return matchesAt(text.utf16() + location);
}

TextSearch::Scan TextSearch::scan(QStringView text, qsizetype from) const
{
    Scan result;
    for (qsizetype i = forwardFrom(text, 0); i >= 0; i = forwardFrom(text, i + m_pattern.size())) {
        ++result.total;
        // With matches at 2, 10 and 20 and `from` at 5, 2 is taken first, 10 replaces it as place
        // 2, and 20 only raises the total.
        if (!result.match || (*result.match < from && i >= from)) {
            result.match = i;
            result.place = result.total;
        }
    }
    return result;
}

QList<qsizetype> TextSearch::all(QStringView text) const
{
    QList<qsizetype> matches;
    for (qsizetype i = forwardFrom(text, 0); i >= 0; i = forwardFrom(text, i + m_pattern.size()))
        matches.append(i);
    return matches;
}

} // namespace quillet
