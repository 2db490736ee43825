/*
 * Finds a query in the names and contents of a list of sources and builds the result entries, each
 * with a line number and a snippet. search walks a content from match to match; lineContext turns
 * a match into a snippet by finding its line, dropping the indent and, for a long line, cutting a
 * window around the match. A source found by name alone gets one entry from makeSnippet instead.
 * Results keep the order of the sources.
 */
#include "search/GlobalSearch.h"

#include "platform/core/UnicodeText.h"
#include "search/FoldedTextMatcher.h"

#include <algorithm>

namespace quillet {

namespace {

constexpr QChar kEllipsis = QChar(0x2026);
constexpr qsizetype kContextBeforeMatch = 24;

bool isLineTerminator(QChar c)
{
    const char16_t unit = c.unicode();
    return unit == u'\n' || unit == u'\r' || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

// The lines that the range touches, with the terminator of the last one.
TextRange lineRange(QStringView text, TextRange range)
{
    qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    while (start > 0 && !isLineTerminator(text[start - 1]))
        --start;
    qsizetype end = std::clamp<qsizetype>(range.location + range.length, start, text.size());
    // A match that ends in a terminator already ends its line; scanning on would pull in the next
    // one. When it ends between CR and LF, the LF is taken too.
    if (range.length > 0 && isLineTerminator(text[end - 1])) {
        if (text[end - 1] == u'\r' && end < text.size() && text[end] == u'\n')
            ++end;
        return {start, end - start};
    }
    while (end < text.size() && !isLineTerminator(text[end]))
        ++end;
    if (end < text.size()) {
        const bool crlf = text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n';
        end += crlf ? 2 : 1;
    }
    return {start, end - start};
}

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimHorizontalSpace(QStringView line)
{
    while (!line.isEmpty() && isHorizontalSpace(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isHorizontalSpace(line.back()))
        line.chop(1);
    return line;
}

TextRange noHighlight()
{
    return {GlobalSearch::kNotFound, 0};
}

// The highlight from `start`, as long as the match but cut at the snippet's end.
TextRange cutHighlight(qsizetype start, qsizetype matchLength, qsizetype snippetLength)
{
    // With a snippet of 100 units, a match of 30 at 80 is cut to 20.
    if (start > snippetLength)
        return noHighlight();
    return {start, std::max<qsizetype>(0, std::min(matchLength, snippetLength - start))};
}

} // namespace

QList<GlobalSearchTabResult> GlobalSearch::search(const QString &query, const QList<Source> &sources)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return {};
    const FoldedTextMatcher matcher(trimmed);
    QList<GlobalSearchTabResult> results;
    for (const Source &source : sources) {
        GlobalSearchTabResult result{source.id, source.name, matcher.contains(source.name), {}};
        const QStringView content = source.content;
        qsizetype position = 0;
        qsizetype scanned = 0;
        // Counted by line feeds, so a CR LF pair counts once.
        int lineNumber = 1;
        while (position < content.size()) {
            const std::optional<TextRange> found = matcher.indexIn(content, position);
            if (!found)
                break;
            // The scan for line feeds only moves forward, so each text is walked once.
            lineNumber += int(std::count(content.begin() + scanned, content.begin() + found->location, u'\n'));
            scanned = found->location;
            const Snippet snippet = lineContext(content, *found);
            result.matches.append({*found, lineNumber, snippet.text, snippet.highlight});
            if (result.matches.size() == kMaxMatchesPerTab)
                break;
            // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2. The minimum of 1 keeps
            // the loop moving forward.
            position = found->location + std::max<qsizetype>(found->length, 1);
        }
        if (result.matches.isEmpty()) {
            if (!result.nameMatched)
                continue;
            // Only the name matched, so the entry has an empty range at the start and no
            // highlight.
            result.matches.append({{0, 0}, 1, makeSnippet(content), noHighlight()});
        }
        results.append(std::move(result));
    }
    return results;
}

GlobalSearch::Snippet GlobalSearch::lineContext(QStringView text, TextRange match)
{
    const TextRange lines = lineRange(text, match);
    QStringView line = text.sliced(lines.location, lines.length);
    while (!line.isEmpty() && (line.back() == u'\r' || line.back() == u'\n'))
        line.chop(1);
    qsizetype offset = match.location - lines.location;
    qsizetype indent = 0;
    while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t'))
        ++indent;
    line = line.sliced(indent);
    // From here the offset counts from the first unit after the indent: a match at column 6 behind
    // 4 spaces sits at 2.
    offset = std::max<qsizetype>(0, offset - indent);

    if (line.size() <= kMaxSnippetLength)
        return {line.toString(), cutHighlight(offset, match.length, line.size())};

    // A match at offset 100 starts the window at 76, while one at 24 or less starts it at 0.
    qsizetype windowStart = offset > kContextBeforeMatch ? offset - kContextBeforeMatch : 0;
    windowStart = UnicodeText::graphemeBoundaryAtOrBefore(line, windowStart);
    qsizetype windowEnd = std::min(windowStart + kMaxSnippetLength, line.size());
    const qsizetype cutEnd = UnicodeText::graphemeBoundaryAtOrBefore(line, windowEnd);
    // A single character longer than the window would put the boundary back at its start; the
    // plain cut then stays, so the snippet is not empty.
    if (cutEnd > windowStart)
        windowEnd = cutEnd;
    QString snippet = line.sliced(windowStart, windowEnd - windowStart).toString();
    qsizetype highlightStart = offset - windowStart;
    if (windowStart > 0) {
        snippet.prepend(kEllipsis);
        // The ellipsis in front moves the match one unit to the right.
        ++highlightStart;
    }
    if (windowEnd < line.size())
        snippet.append(kEllipsis);
    return {snippet, cutHighlight(highlightStart, match.length, snippet.size())};
}

QString GlobalSearch::makeSnippet(QStringView text)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isLineTerminator(text[end]))
            ++end;
        const QStringView line = trimHorizontalSpace(text.sliced(start, end - start));
        if (!line.isEmpty()) {
            const QStringView head = UnicodeText::leftGraphemes(line, int(kMaxSnippetLength));
            return head.size() < line.size() ? head.toString() + kEllipsis : line.toString();
        }
        // Checked before the terminator is read, since there is no text[end] once the text has run
        // out.
        if (end >= text.size())
            break;
        start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    }
    return {};
}

} // namespace quillet
