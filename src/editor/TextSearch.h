#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillet {

// Plain-text search in a whole text, the find bar's engine. Offsets count UTF-16 code units of
// the text searched; matches never overlap, each search going on after the end of the last
// match, as a reader counts them.
class TextSearch
{
public:
    TextSearch(QStringView pattern, Qt::CaseSensitivity caseSensitivity);

    bool isEmpty() const { return m_pattern.isEmpty(); }
    qsizetype patternLength() const { return m_pattern.size(); }

    // The first match at or after `from`, else the first of the text.
    std::optional<qsizetype> next(QStringView text, qsizetype from) const;
    // The last match that ends at or before `before`, else the last of the text.
    std::optional<qsizetype> previous(QStringView text, qsizetype before) const;
    // Whether the range holds exactly one match.
    bool matchesAt(QStringView text, qsizetype location, qsizetype length) const;

    struct Count
    {
        qsizetype total = 0;
        // The 1-based place of the match at the given offset, or 0 when none starts there.
        qsizetype place = 0;
    };
    Count count(QStringView text, qsizetype matchAt = -1) const;
    // Every match, in order.
    QList<qsizetype> all(QStringView text) const;

private:
    qsizetype indexIn(QStringView text, qsizetype from) const;

    QString m_pattern;
    Qt::CaseSensitivity m_caseSensitivity;
};

} // namespace quillet
