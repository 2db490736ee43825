#include "editor/view/TextLines.h"

namespace quillet::TextLines {

qsizetype lineStart(QStringView text, qsizetype i)
{
    qsizetype start = qBound<qsizetype>(0, i, text.size());
    // An index between the "\r" and "\n" of one terminator belongs to the line it ends.
    if (start > 0 && start < text.size() && text[start - 1] == u'\r' && text[start] == u'\n')
        --start;
    while (start > 0 && terminatorLengthAt(text, start - 1) == 0)
        --start;
    return start;
}

qsizetype lineEnd(QStringView text, qsizetype start)
{
    for (qsizetype i = qMax<qsizetype>(0, start); i < text.size(); ++i) {
        if (const qsizetype length = terminatorLengthAt(text, i))
            return i + length;
    }
    return text.size();
}

} // namespace quillet::TextLines
