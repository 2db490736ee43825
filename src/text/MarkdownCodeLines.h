#pragma once

#include "text/MarkdownLiterals.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace quillet {

// Tells which lines of a Markdown text are code, read from its first line on: fenced code with
// its fences, and indented code, a line four columns (a tab counts to the next multiple of four)
// deeper than the list item that holds it. Such a line right under paragraph text only
// continues the paragraph, and under a list item it is the item's text unless it lies four
// columns deeper than the item's own text, as Markdown reads them. Block quotes are not
// followed: code inside one reads as text.
//
// A value: copy it to go on from a line later without reading the lines above again.
class MarkdownCodeLines final
{
public:
    // Whether the line is code, given the lines taken before it; the next line follows it.
    bool take(QStringView line);

private:
    struct ListItem;
    // The list item that a line indented this far and starting with this text opens, if any.
    std::optional<ListItem> listItemAt(QStringView text, int column, bool interruptsParagraph) const;

    std::optional<MarkdownLiterals::Fence> m_fence;
    // The text column of the list item that holds the open fence.
    int m_fenceColumn = 0;
    // The line before was paragraph text, which a following line may continue.
    bool m_inParagraph = false;
    // The text columns of the open list items, the innermost last.
    QList<int> m_listColumns;
};

} // namespace quillet
