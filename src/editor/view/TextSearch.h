#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quillet {

// Plain-text search in a whole text, the find bar's engine. Offsets count UTF-16 code units of
// the text searched; matches never overlap, each search going on after the end of the last
// match, as a reader counts them. Ignoring case compares the simple case folding of each code
// unit.
//
// A search skips ahead by the pattern's length where it can (Boyer-Moore-Horspool): Qt's own
// string search reads a 10 MB text several times slower, too slow for a search per keystroke.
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

    struct Scan
    {
        qsizetype total = 0;
        // The first match at or after the offset asked for, else the first of the text.
        std::optional<qsizetype> match;
        // The 1-based place of that match among all.
        qsizetype place = 0;
    };
    // Counts the matches and finds the next one in the same reading of the text.
    Scan scan(QStringView text, qsizetype from = 0) const;
    // Every match, in order.
    QList<qsizetype> all(QStringView text) const;

private:
    static constexpr std::size_t kSkipBuckets = 256;

    char16_t unit(char16_t c) const { return m_folding ? m_folding[c] : c; }
    bool matchesAt(const char16_t *at) const;
    // The first match starting in [from, end of text], or -1.
    qsizetype forwardFrom(QStringView text, qsizetype from) const;
    // The last match starting in [0, last], or -1.
    qsizetype backwardFrom(QStringView text, qsizetype last) const;

    QString m_pattern; // folded when case is ignored
    bool m_ignoresCase;
    const char16_t *m_folding;
    // How far a search may move on, by the low byte of the text's unit just past the window
    // (forwards) or at its first place (backwards).
    std::array<qsizetype, kSkipBuckets> m_forwardSkip{};
    std::array<qsizetype, kSkipBuckets> m_backwardSkip{};
};

} // namespace quillet
