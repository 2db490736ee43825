/*
 * Checks that the line break style of a text is recognised, and that line feeds are turned into
 * that style when the text is written.
 */
#include "model/LineEndings.h"

#include <gtest/gtest.h>

using namespace quillet;
using Style = LineEndings::Style;

// A text without breaks counts as LF. "a\n\r" is Mixed, since a line feed followed by a carriage
// return is two breaks, not a pair.
TEST(LineEndings, DetectsTheStyleOfAText)
{
    const std::pair<const char16_t *, Style> cases[] = {
        {u"", Style::LF},          {u"one line", Style::LF},   {u"a\nb\n", Style::LF},
        {u"a\r\nb\r\n", Style::CRLF}, {u"a\rb\r", Style::CR}, {u"a\r\nb\n", Style::Mixed},
        {u"a\rb\n", Style::Mixed}, {u"a\r\nb\r", Style::Mixed}, {u"\r\n", Style::CRLF},
        {u"a\n\r", Style::Mixed},
    };
    for (const auto &[text, style] : cases)
        EXPECT_EQ(LineEndings::detect(QString::fromUtf16(text)), style) << QString::fromUtf16(text).toStdString();
}

// Only a line feed with no carriage return before it is converted. So "a\r\nb\nc\n" as CRLF gains
// two carriage returns and its existing pair is not doubled. LF and Mixed change nothing.
TEST(LineEndings, WritesLineFeedsInTheFilesOwnStyle)
{
    const struct
    {
        const char16_t *text;
        Style style;
        const char16_t *written;
    } cases[] = {
        {u"a\r\nb\nc\n", Style::CRLF, u"a\r\nb\r\nc\r\n"},
        {u"a\r\nb\r\n", Style::CRLF, u"a\r\nb\r\n"}, // unchanged text stays byte for byte
        {u"\na", Style::CRLF, u"\r\na"},
        {u"a\rb\nc", Style::CR, u"a\rb\rc"},
        {u"a\r\nb", Style::CR, u"a\r\nb"}, // a pair is left alone
        {u"a\nb", Style::LF, u"a\nb"},
        {u"a\r\nb\nc", Style::Mixed, u"a\r\nb\nc"},
        {u"no breaks", Style::CRLF, u"no breaks"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LineEndings::apply(QString::fromUtf16(c.text), c.style), QString::fromUtf16(c.written))
            << QString::fromUtf16(c.text).toStdString();
    }
}
