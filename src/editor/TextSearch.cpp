/*
 * Searches text for a fixed pattern, forwards or backwards with wrap-around, and counts or lists
 * the matches. The forward searches go through indexIn, which turns away an empty pattern. The
 * text is passed in at each call, so offsets hold only for that text.
 */
#include "editor/TextSearch.h"

namespace quillet {

TextSearch::TextSearch(QStringView pattern, Qt::CaseSensitivity caseSensitivity)
    : m_pattern(pattern.toString())
    , m_caseSensitivity(caseSensitivity)
{
}

qsizetype TextSearch::indexIn(QStringView text, qsizetype from) const
{
    // Without the empty check, count() and all() would advance by zero and never end.
    if (m_pattern.isEmpty() || from > text.size())
        return -1;
    return text.indexOf(m_pattern, from, m_caseSensitivity);
}

std::optional<qsizetype> TextSearch::next(QStringView text, qsizetype from) const
{
    // An offset outside the text is clamped, not refused.
    qsizetype found = indexIn(text, qBound<qsizetype>(0, from, text.size()));
    if (found < 0)
        found = indexIn(text, 0);
    if (found < 0)
        return std::nullopt;
    return found;
}

std::optional<qsizetype> TextSearch::previous(QStringView text, qsizetype before) const
{
    if (m_pattern.isEmpty())
        return std::nullopt;
    // With "abc" in "abcabc", 5 leaves "abcab" and finds 0; 2 is too short for a match, so the
    // search wraps to 3.
    const qsizetype limit = qBound<qsizetype>(0, before, text.size());
    // Backwards from the end of the range, so a long text is read only as far as the match.
    qsizetype found = limit >= m_pattern.size() ? text.first(limit).lastIndexOf(m_pattern, -1, m_caseSensitivity) : -1;
    if (found < 0)
        found = text.lastIndexOf(m_pattern, -1, m_caseSensitivity);
    if (found < 0)
        return std::nullopt;
    return found;
}

bool TextSearch::matchesAt(QStringView text, qsizetype location, qsizetype length) const
{
    // The bounds are checked before sliced(), which requires a range inside the text.
    if (m_pattern.isEmpty() || length != m_pattern.size() || location < 0 || location + length > text.size())
        return false;
    return text.sliced(location, length).compare(m_pattern, m_caseSensitivity) == 0;
}

TextSearch::Count TextSearch::count(QStringView text, qsizetype matchAt) const
{
    Count result;
    // Steps past each match: "aa" in "aaaa" is found at 0 and 2, so a matchAt of 1 leaves place at
    // 0.
    for (qsizetype i = indexIn(text, 0); i >= 0; i = indexIn(text, i + m_pattern.size())) {
        ++result.total;
        if (i == matchAt)
            result.place = result.total;
    }
    return result;
}

QList<qsizetype> TextSearch::all(QStringView text) const
{
    QList<qsizetype> matches;
    for (qsizetype i = indexIn(text, 0); i >= 0; i = indexIn(text, i + m_pattern.size()))
        matches.append(i);
    return matches;
}

} // namespace quillet
