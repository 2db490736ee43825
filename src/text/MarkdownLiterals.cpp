/*
 * Finds the stretches of a Markdown line that are literal text, such as code spans and link
 * targets, and works out whether fenced code is open after a line. Nothing is remembered between
 * calls: the caller hands the fence returned for one line back in with the next, as
 * MarkdownCodeLines::take does. The scan within a line takes no fence, so it reads a line of
 * fenced code like any other.
 */
#include "text/MarkdownLiterals.h"

#include <algorithm>

namespace quillet::MarkdownLiterals {

namespace {

// The end (after the closing parenthesis) of a link target that starts with "(" at `open`,
// parentheses inside balanced; -1 when the line has none.
qsizetype linkTargetEnd(QStringView line, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < line.size(); ++i) {
        const QChar c = line[i];
        // An escaped parenthesis does not count towards the depth, so "(a\)b)" ends at its last
        // character.
        if (c == u'\\') {
            ++i;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return i + 1;
        }
    }
    return -1;
}

// The target of a link reference definition ("[id]: target"), or nothing.
std::optional<Range> referenceTarget(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && i < 3 && line[i] == u' ')
        ++i;
    if (i >= line.size() || line[i] != u'[')
        return std::nullopt;
    const qsizetype close = line.indexOf(u"]:", i + 1);
    // Covers both a missing "]:" (-1) and an empty label, as in "[]: x".
    if (close <= i + 1)
        return std::nullopt;
    qsizetype start = close + 2;
    while (start < line.size() && line[start].isSpace())
        ++start;
    qsizetype end = start;
    while (end < line.size() && !line[end].isSpace())
        ++end;
    if (end == start)
        return std::nullopt;
    return Range{start, end - start};
}

} // namespace

std::optional<Fence> fenceAfter(const std::optional<Fence> &open, QStringView line)
{
    const std::optional<Fence> fence = LanguageDetector::fenceOpener(line);
    if (!open)
        return fence;
    // A fence of three is closed by three or more of the same character with only white space
    // after them. Any other line, even one that looks like an opener with a language name, leaves
    // the open fence as it was.
    const bool closes = fence && fence->character == open->character && fence->runLength >= open->runLength &&
                        std::all_of(fence->rest.cbegin(), fence->rest.cend(), [](QChar c) { return c.isSpace(); });
    return closes ? std::nullopt : open;
}

QList<Range> inLine(QStringView line)
{
    QList<Range> ranges;
    if (const std::optional<Range> target = referenceTarget(line))
        ranges.append(*target);
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        if (c == u'\\') {
            i += 2;
        } else if (c == u'`') {
            // A code span ends at the next run of exactly as many backticks.
            qsizetype run = i;
            while (run < line.size() && line[run] == u'`')
                ++run;
            const qsizetype length = run - i;
            qsizetype close = run;
            qsizetype end = -1;
            while (close < line.size()) {
                close = line.indexOf(u'`', close);
                if (close < 0)
                    break;
                qsizetype closeRun = close;
                while (closeRun < line.size() && line[closeRun] == u'`')
                    ++closeRun;
                // In "``a`b``" the single backtick is passed over and the range is {0, 7},
                // delimiters included.
                if (closeRun - close == length) {
                    end = closeRun;
                    break;
                }
                close = closeRun;
            }
            if (end < 0) {
                // Skips the whole unmatched run, so that its tail is not tried as a shorter
                // opener.
                i = run;
                continue;
            }
            ranges.append({i, end - i});
            i = end;
        } else if (c == u']' && i + 1 < line.size() && line[i + 1] == u'(') {
            const qsizetype end = linkTargetEnd(line, i + 1);
            if (end < 0) {
                ++i;
                continue;
            }
            // The range includes both parentheses: "[a](b)" gives {3, 3}.
            ranges.append({i + 1, end - i - 1});
            i = end;
        } else if (c == u'<') {
            // An autolink: "<scheme:...>" or "<name@host>", with no space inside.
            qsizetype end = i + 1;
            while (end < line.size() && line[end] != u'>' && !line[end].isSpace() && line[end] != u'<')
                ++end;
            const QStringView inside = line.sliced(i + 1, end - i - 1);
            if (end < line.size() && line[end] == u'>' && (inside.contains(u':') || inside.contains(u'@'))) {
                ranges.append({i, end + 1 - i});
                i = end + 1;
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
    return ranges;
}

} // namespace quillet::MarkdownLiterals
