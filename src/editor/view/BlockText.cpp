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
    const QTextDocument *document = block.document();
    QString result;
    result.reserve(end - from);
    for (int position = block.position() + from; position < block.position() + end; ++position)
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
