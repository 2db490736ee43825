#include "editor/view/BlockText.h"

#include <QTextDocument>

#include <algorithm>

namespace quillet::BlockText {

QString slice(const QTextBlock &block, int from, int length)
{
    if (!block.isValid())
        return {};
    const int size = block.length() - 1; // without the break
    from = std::clamp(from, 0, size);
    const int end = from + std::clamp(length, 0, size - from);
    // Each character asked of the document is looked up in its tree of pieces from the root, a
    // walk that grows with the document: in a text of megabytes a line of ordinary length is
    // copied whole in fewer steps than a few of its characters are looked up.
    if (size <= kWholeBlockLength)
        return block.text().mid(from, end - from);
    const QTextDocument *document = block.document();
    const int start = block.position();
    QString result;
    result.reserve(end - from);
    for (int position = start + from; position < start + end; ++position)
        result.append(document->characterAt(position));
    return result;
}

int leadingBlanks(const QTextBlock &block, int limit)
{
    if (!block.isValid())
        return 0;
    const QTextDocument *document = block.document();
    const int end = block.position() + std::min(limit, block.length() - 1);
    int position = block.position();
    while (position < end) {
        const QChar c = document->characterAt(position);
        if (c != u' ' && c != u'\t')
            break;
        ++position;
    }
    return position - block.position();
}

} // namespace quillet::BlockText
