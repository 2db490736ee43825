#pragma once

#include <QString>
#include <QStringView>

namespace quillet {

// The line terminators of editor text and the lines they delimit. A terminator is "\r\n",
// "\n", "\r" or one of the characters that the text view also starts a new paragraph at
// (U+2029 and the two frame marks U+FDD0 and U+FDD1). A line runs from its start up to and
// including its terminator; the last line of a text may have none.
namespace TextLines {

// The length of the terminator that starts at index i (2 for "\r\n"), or 0 for none.
inline qsizetype terminatorLengthAt(QStringView text, qsizetype i)
{
    if (i < 0 || i >= text.size())
        return 0;
    switch (text[i].unicode()) {
    case u'\r':
        return i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
    case u'\n':
    case 0x2029:
    case 0xFDD0:
    case 0xFDD1:
        return 1;
    default:
        return 0;
    }
}

// The length of the terminator that ends the text (0 when it ends without one).
inline qsizetype trailingTerminatorLength(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return 0;
    if (n >= 2 && text[n - 2] == u'\r' && text[n - 1] == u'\n')
        return 2;
    return terminatorLengthAt(text, n - 1) > 0 ? 1 : 0;
}

inline bool endsWithTerminator(QStringView text)
{
    return trailingTerminatorLength(text) > 0;
}

// The start of the line that holds index i (i may equal the text's length).
qsizetype lineStart(QStringView text, qsizetype i);
// The end of the line that starts at `start`, its terminator included.
qsizetype lineEnd(QStringView text, qsizetype start);

} // namespace TextLines

} // namespace quillet
