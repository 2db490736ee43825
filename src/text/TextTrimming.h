#pragma once

#include <QStringView>

namespace quillet {

// Trims spaces and tabs from both ends, and nothing else: line breaks and other white space
// stay, as the theme and Markdown rules expect.
inline QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace quillet
