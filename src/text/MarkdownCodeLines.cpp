#include "text/MarkdownCodeLines.h"

#include <algorithm>
#include <utility>

namespace quillet {

namespace {

constexpr int kTabStop = 4;
// As deep as indented code lies below the text it belongs to.
constexpr int kCodeIndent = 4;

struct Indentation
{
    int columns = 0;
    qsizetype length = 0; // in characters
};

// The spaces and tabs at the start of the text, which starts at the column given.
Indentation indentationOf(QStringView text, int column = 0)
{
    Indentation indentation{column, 0};
    for (; indentation.length < text.size(); ++indentation.length) {
        const QChar c = text[indentation.length];
        if (c == u' ')
            ++indentation.columns;
        else if (c == u'\t')
            indentation.columns += kTabStop - indentation.columns % kTabStop;
        else
            break;
    }
    indentation.columns -= column;
    return indentation;
}

// The line without the indentation up to the column, as the list item at that column reads it.
QStringView withoutColumns(QStringView line, int columns)
{
    int column = 0;
    qsizetype i = 0;
    for (; i < line.size() && column < columns; ++i) {
        if (line[i] == u' ')
            ++column;
        else if (line[i] == u'\t')
            column += kTabStop - column % kTabStop;
        else
            break;
    }
    return line.sliced(i);
}

// Three or more of one of "-", "*" and "_", spaces between them allowed.
bool isThematicBreak(QStringView text)
{
    const QChar mark = text.isEmpty() ? QChar() : text[0];
    if (mark != u'-' && mark != u'*' && mark != u'_')
        return false;
    int marks = 0;
    for (const QChar c : text) {
        if (c == mark)
            ++marks;
        else if (c != u' ' && c != u'\t')
            return false;
    }
    return marks >= 3;
}

// "#" to "######", then a space or nothing.
bool isHeading(QStringView text)
{
    qsizetype hashes = 0;
    while (hashes < text.size() && text[hashes] == u'#')
        ++hashes;
    return hashes >= 1 && hashes <= 6 && (hashes == text.size() || text[hashes] == u' ' || text[hashes] == u'\t');
}

// A line of "=" or of "-" alone under paragraph text makes that text a heading.
bool isHeadingUnderline(QStringView text)
{
    const QStringView marks = text.trimmed();
    return !marks.isEmpty() && (marks[0] == u'=' || marks[0] == u'-')
           && std::all_of(marks.cbegin(), marks.cend(), [&](QChar c) { return c == marks[0]; });
}

} // namespace

struct MarkdownCodeLines::ListItem
{
    int textColumn = 0;
    bool hasText = false;
    // The item's text begins with indented code.
    bool startsWithCode = false;
};

std::optional<MarkdownCodeLines::ListItem> MarkdownCodeLines::listItemAt(QStringView text, int column,
                                                                        bool interruptsParagraph) const
{
    qsizetype marker = 0;
    bool startsAtOne = true;
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+' || text[0] == u'*')) {
        marker = 1;
    } else {
        while (marker < text.size() && marker < 9 && text[marker].isDigit() && text[marker].unicode() < 128)
            ++marker;
        if (marker == 0 || marker >= text.size() || (text[marker] != u'.' && text[marker] != u')'))
            return std::nullopt;
        startsAtOne = text.first(marker).toInt() == 1;
        ++marker;
    }
    const QStringView after = text.sliced(marker);
    if (!after.isEmpty() && after[0] != u' ' && after[0] != u'\t')
        return std::nullopt;
    const int markerEnd = column + int(marker);
    const Indentation gap = indentationOf(after, markerEnd);
    ListItem item;
    item.hasText = gap.length < after.size();
    // Paragraph text goes on over a number other than 1 or a marker with nothing after it.
    if (interruptsParagraph && (!startsAtOne || !item.hasText))
        return std::nullopt;
    if (!item.hasText || gap.columns > kCodeIndent) {
        item.textColumn = markerEnd + 1;
        item.startsWithCode = item.hasText;
    } else {
        item.textColumn = markerEnd + gap.columns;
    }
    return item;
}

bool MarkdownCodeLines::take(QStringView line)
{
    const Indentation indentation = indentationOf(line);
    const bool blank = indentation.length == line.size();
    if (m_fence) {
        if (blank || indentation.columns >= m_fenceColumn) {
            m_fence = MarkdownLiterals::fenceAfter(m_fence, withoutColumns(line, m_fenceColumn));
            return true;
        }
        // Text left of the list item that holds the fence ends the item, and the fence with it.
        m_fence.reset();
    }
    const bool afterParagraph = std::exchange(m_inParagraph, false);
    if (blank)
        return false;

    // The list items the line lies in, by its indentation.
    qsizetype inside = m_listColumns.size();
    while (inside > 0 && m_listColumns[inside - 1] > indentation.columns)
        --inside;
    const int base = inside > 0 ? m_listColumns[inside - 1] : 0;
    // Paragraph text goes on in a line of any indentation that starts nothing else, also one
    // left of its list item's text.
    const bool continues = afterParagraph && inside == m_listColumns.size();
    const auto leaveLists = [&] { m_listColumns.resize(inside); };

    if (indentation.columns - base >= kCodeIndent) {
        if (afterParagraph) {
            m_inParagraph = true;
            return false;
        }
        leaveLists();
        return true;
    }
    const QStringView text = line.sliced(indentation.length);
    if (const std::optional<MarkdownLiterals::Fence> fence =
            MarkdownLiterals::fenceAfter(std::nullopt, withoutColumns(line, base))) {
        leaveLists();
        m_fence = fence;
        m_fenceColumn = base;
        return true;
    }
    if (isThematicBreak(text) || isHeading(text) || (continues && isHeadingUnderline(text))) {
        leaveLists();
        return false;
    }
    if (const std::optional<ListItem> item = listItemAt(text, indentation.columns, continues)) {
        leaveLists();
        m_listColumns.append(item->textColumn);
        m_inParagraph = item->hasText && !item->startsWithCode;
        return item->startsWithCode;
    }
    if (!afterParagraph)
        leaveLists();
    m_inParagraph = true;
    return false;
}

} // namespace quillet
