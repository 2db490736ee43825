#pragma once

#include "editor/view/EditorTextView.h"

#include <QStringList>
#include <QTextBlock>

namespace quillet::test {

// The words of the view that carry a spelling mark, in order, joined by "|".
inline QString markedWords(const EditorTextView &view)
{
    QStringList words;
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
        for (const auto &range : view.documentLayout().blockFormats(block)) {
            if (EditorDocumentLayout::isSpellingMark(range))
                words.append(block.text().mid(range.start, range.length));
        }
    }
    return words.join(u'|');
}

} // namespace quillet::test
