/*
 * Converts between a text with a selection and a single string with the marks inline, so a test
 * can set up a view with load() and compare the outcome using of(). The text itself cannot contain
 * the mark characters, because parse() takes out each one.
 */
#pragma once

#include "editor/view/EditorTextView.h"

#include <QString>

namespace quillet::test {

// Text with its selection written inline: "|" is the insertion point, "«" and "»" enclose a
// selection. Offsets count UTF-16 code units of the text without the marks.
struct MarkedText
{
    QString text;
    TextRange selection;

    static MarkedText parse(const QString &marked)
    {
        MarkedText result;
        qsizetype start = -1;
        qsizetype end = -1;
        for (const QChar c : marked) {
            if (c == u'|')
                start = end = result.text.size();
            else if (c == u'«')
                start = result.text.size();
            else if (c == u'»')
                end = result.text.size();
            else
                result.text += c;
        }
        if (start < 0)
            start = end = 0;
        // "a«bc»d" gives start 1 and end 3, so location 1 and length 2 in "abcd".
        result.selection = {start, end - start};
        return result;
    }

    static QString format(const QString &text, TextRange selection)
    {
        QString result = text;
        if (selection.length == 0) {
            result.insert(selection.location, u'|');
        } else {
            // The closing mark goes in first, because inserting the opening one shifts every later
            // offset by one.
            result.insert(selection.location + selection.length, u'»');
            result.insert(selection.location, u'«');
        }
        return result;
    }

    static QString of(const EditorTextView &view) { return format(view.text(), view.selectedRange()); }

    static void load(EditorTextView &view, const QString &marked)
    {
        const MarkedText parsed = parse(marked);
        view.setText(parsed.text);
        // Set after the text, since its offsets count in the new text.
        view.setSelectedRange(parsed.selection);
    }
};

} // namespace quillet::test
