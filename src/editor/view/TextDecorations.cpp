#include "editor/view/TextDecorations.h"

#include "editor/theme/EditorTheme.h"


namespace quillet::TextDecorations {

namespace {

constexpr double kFadedAlpha = 0.4;
constexpr double kMarkAlphaDark = 0.25;
constexpr double kMarkAlphaLight = 0.35;

QColor faded(QColor color)
{
    color.setAlphaF(kFadedAlpha);
    return color;
}

QTextCharFormat foregroundFormat(const QColor &color)
{
    QTextCharFormat format;
    format.setForeground(color);
    return format;
}

FormatSpan span(qsizetype start, qsizetype length, const QTextCharFormat &format)
{
    return {static_cast<int>(start), static_cast<int>(length), format};
}

} // namespace

// The list patterns are matched by hand, line by line: they are anchored at line starts and
// this runs on every keystroke in a prose tab, where regular expressions cost several times
// more. Each pattern's spans stay in their own list so that later kinds win where they
// overlap, as if the patterns were applied one after the other.
QList<FormatSpan> listDecorations(const QString &text, const Options &options)
{
    const QColor marker = EditorTheme::listMarkerColor(options.isDark);
    const QColor checkbox = EditorTheme::checkboxColor(options.isDark);
    const QTextCharFormat markerFormat = foregroundFormat(marker);
    const QTextCharFormat boxFormat = foregroundFormat(checkbox);
    const QTextCharFormat fadedLine = foregroundFormat(faded(options.foreground));
    const QTextCharFormat fadedBox = foregroundFormat(faded(checkbox));
    QTextCharFormat struck;
    struck.setFontStrikeOut(true); // drawn in the faded colour of the line, like its text

    QList<FormatSpan> bullets;
    QList<FormatSpan> numbers;
    QList<FormatSpan> checklists;
    const QStringView view(text);
    const qsizetype length = view.size();
    for (qsizetype start = 0; start <= length;) {
        qsizetype end = view.indexOf(u'\n', start);
        if (end < 0)
            end = length;
        qsizetype i = start;
        while (i < end && (view[i] == u' ' || view[i] == u'\t'))
            ++i;
        const bool isMarker = i + 1 < end && (view[i] == u'-' || view[i] == u'*') && view[i + 1] == u' ';
        // "^[ \t]*[-*](?= )"
        if (options.bullets && isMarker)
            bullets.append(span(i, 1, markerFormat));
        // "^[ \t]*\d+\.(?= )"
        if (options.numbers) {
            qsizetype digits = i;
            while (digits < end && view[digits].isDigit())
                ++digits;
            if (digits > i && digits + 1 < end && view[digits] == u'.' && view[digits + 1] == u' ')
                numbers.append(span(start, digits + 1 - start, markerFormat));
        }
        // "^([ \t]*[-*] )(\[[ x]\])( )(.*)"
        if (options.checklists && isMarker && i + 5 < end && view[i + 2] == u'[' && (view[i + 3] == u' ' || view[i + 3] == u'x')
            && view[i + 4] == u']' && view[i + 5] == u' ') {
            if (view[i + 3] == u' ') {
                checklists.append(span(i + 2, 3, boxFormat));
            } else {
                checklists.append(span(start, end - start, fadedLine));
                checklists.append(span(i + 2, 3, fadedBox));
                if (end > i + 6)
                    checklists.append(span(i + 6, end - (i + 6), struck));
            }
        }
        start = end + 1;
    }
    return bullets + numbers + checklists;
}

// "https?://\S*[a-zA-Z0-9/\-_~=#%&]", matched by hand for the same reason.
QList<FormatSpan> linkDecorations(const QString &text, const Options &options)
{
    QList<FormatSpan> spans;
    if (!options.links)
        return spans;
    const QColor color = EditorTheme::linkColor(options.isDark);
    QTextCharFormat linkFormat = foregroundFormat(color);
    linkFormat.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    linkFormat.setUnderlineColor(color);
    const auto canEnd = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
               || QStringView(u"/-_~=#%&").contains(c);
    };
    const QStringView view(text);
    for (qsizetype found = view.indexOf(u"http"); found >= 0;) {
        qsizetype next = found + 1;
        qsizetype p = found + 4;
        if (p < view.size() && view[p] == u's')
            ++p;
        if (view.sliced(p).startsWith(u"://")) {
            p += 3;
            qsizetype end = p;
            while (end < view.size() && !view[end].isSpace())
                ++end;
            qsizetype last = end - 1;
            while (last >= p && !canEnd(view[last]))
                --last;
            if (last >= p) {
                QTextCharFormat format = linkFormat;
                format.setProperty(kLinkURLProperty, view.sliced(found, last + 1 - found).toString());
                spans.append(span(found, last + 1 - found, format));
                next = last + 1;
            }
        }
        found = view.indexOf(u"http", next);
    }
    return spans;
}

// "==[^=](?:[^=]|=[^=])*?==": the shortest run after "==" and a character other than "=",
// made of characters other than "=" and of single "=" each followed by one, up to "==".
QList<FormatSpan> highlightMarks(const QString &text, const Options &options)
{
    QList<FormatSpan> spans;
    QColor color = QColor::fromRgbF(1.0f, 0.9f, 0.0f);
    color.setAlphaF(options.isDark ? kMarkAlphaDark : kMarkAlphaLight);
    QTextCharFormat format;
    format.setBackground(color);
    const QStringView view(text);
    const qsizetype length = view.size();
    for (qsizetype start = view.indexOf(u"=="); start >= 0;) {
        if (start + 2 < length && view[start + 2] != u'=') {
            qsizetype end = -1;
            for (qsizetype k = start + 3; k + 1 < length;) {
                if (view[k] == u'=' && view[k + 1] == u'=') {
                    end = k + 2;
                    break;
                }
                k += view[k] == u'=' ? 2 : 1;
            }
            // Without a closing "==" anywhere after this point no later mark can close either.
            if (end < 0)
                break;
            spans.append(span(start, end - start, format));
            start = view.indexOf(u"==", end);
            continue;
        }
        start = view.indexOf(u"==", start + 1);
    }
    return spans;
}

} // namespace quillet::TextDecorations
