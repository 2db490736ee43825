/*
 * Classifies the line breaks of a text in one pass and converts bare line feeds to a given style
 * in another. The two share no state, so the style has to be taken from the text as read: once an
 * edit adds a bare line feed to CR LF text, detect() answers Mixed and apply() changes nothing.
 */
#include "model/LineEndings.h"

namespace quillet {

LineEndings::Style LineEndings::detect(QStringView text)
{
    bool lf = false;
    bool crlf = false;
    bool cr = false;
    const qsizetype size = text.size();
    const QChar *data = text.data();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'\n') {
            lf = true;
        } else if (c == u'\r') {
            if (i + 1 < size && data[i + 1] == u'\n') {
                crlf = true;
                // Steps over the line feed of the pair; counted again, it would make a pure CR LF
                // text Mixed.
                ++i;
            } else {
                cr = true;
            }
        }
    }
    const int kinds = int(lf) + int(crlf) + int(cr);
    if (kinds > 1)
        return Style::Mixed;
    if (crlf)
        return Style::CRLF;
    if (cr)
        return Style::CR;
    return Style::LF;
}

QString LineEndings::apply(const QString &text, Style style)
{
    if (style != Style::CRLF && style != Style::CR)
        return text;
    if (!text.contains(u'\n'))
        return text;
    const QStringView lineBreak = style == Style::CRLF ? QStringView(u"\r\n") : QStringView(u"\r");
    QString result;
    result.reserve(text.size() + text.size() / 16);
    const qsizetype size = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        // In "a CR LF b LF c" the feed at index 2 is skipped and stays in the run; the one at
        // index 4 is replaced.
        if (text.at(i) != u'\n' || (i > 0 && text.at(i - 1) == u'\r'))
            continue;
        result.append(QStringView(text).mid(runStart, i - runStart));
        result.append(lineBreak);
        runStart = i + 1;
    }
    result.append(QStringView(text).mid(runStart));
    return result;
}

} // namespace quillet
