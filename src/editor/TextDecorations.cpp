/*
 * Finds list markers, links and highlight marks in a text with regular expressions and returns
 * them as format spans, leaving the text itself alone. Each public function scans all the text it
 * is given, and span offsets count from its start. Spans may overlap, as on a checked list item,
 * where they come from the widest to the narrowest.
 */
#include "editor/TextDecorations.h"

#include "editor/EditorTheme.h"

#include <QRegularExpression>

namespace quillet::TextDecorations {

namespace {

constexpr double kFadedAlpha = 0.4;
constexpr double kMarkAlphaDark = 0.25;
constexpr double kMarkAlphaLight = 0.35;

// Multiline lets ^ match at the start of each line, not just of the text. The Unicode option
// widens \d to digits of other scripts.
const auto kLineOptions = QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression &bulletMarkerRegex()
{
    // The space is only looked ahead at, so the match ends right after the marker; listDecorations
    // relies on this to find it.
    static const QRegularExpression regex(QStringLiteral("^[ \\t]*[-*](?= )"), kLineOptions);
    return regex;
}

const QRegularExpression &numberMarkerRegex()
{
    static const QRegularExpression regex(QStringLiteral("^[ \\t]*\\d+\\.(?= )"), kLineOptions);
    return regex;
}

const QRegularExpression &checklistRegex()
{
    // The groups are the bullet with its space, the box, one space and the item's text, which ends
    // with the line. Only a lower-case x counts as checked.
    static const QRegularExpression regex(QStringLiteral("^([ \\t]*[-*] )(\\[[ x]\\])( )(.*)"), kLineOptions);
    return regex;
}

const QRegularExpression &linkRegex()
{
    // The greedy run backs up to the last character in the closing set, so punctuation after a
    // link stays out: one ending in "path)." loses the final two characters.
    static const QRegularExpression regex(QStringLiteral("https?://\\S*[a-zA-Z0-9/\\-_~=#%&]"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return regex;
}

const QRegularExpression &markRegex()
{
    // A single = may stand inside a mark if another character follows it, so ==a=b== is one mark,
    // while ==== is none. A mark may run over a line break.
    static const QRegularExpression regex(QStringLiteral("==[^=](?:[^=]|=[^=])*?=="),
                                          QRegularExpression::UseUnicodePropertiesOption);
    return regex;
}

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

QList<FormatSpan> listDecorations(const QString &text, const Options &options)
{
    QList<FormatSpan> spans;
    const QColor marker = EditorTheme::listMarkerColor(options.isDark);
    const QColor checkbox = EditorTheme::checkboxColor(options.isDark);
    if (options.bullets) {
        for (auto it = bulletMarkerRegex().globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            // Colours the marker without its indent: in "  - a" the match ends at 3, so the span
            // is the one character at 2.
            spans.append(span(match.capturedEnd() - 1, 1, foregroundFormat(marker)));
        }
    }
    if (options.numbers) {
        for (auto it = numberMarkerRegex().globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            // This span does include the indent and the dot: "  12. x" gives start 0 and length 5.
            spans.append(span(match.capturedStart(), match.capturedLength(), foregroundFormat(marker)));
        }
    }
    if (options.checklists) {
        for (auto it = checklistRegex().globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            const bool checked = match.capturedView(2) == u"[x]";
            if (!checked) {
                spans.append(span(match.capturedStart(2), match.capturedLength(2), foregroundFormat(checkbox)));
                continue;
            }
            // The whole item is faded first, then the box gets its own faded colour over part of
            // the same range. For "- [x] Buy" the spans are 0 to 9, 2 to 5 and, struck out, 6 to
            // 9.
            spans.append(span(match.capturedStart(), match.capturedLength(), foregroundFormat(faded(options.foreground))));
            spans.append(span(match.capturedStart(2), match.capturedLength(2), foregroundFormat(faded(checkbox))));
            // An item with nothing after the box gets no empty span.
            if (match.capturedLength(4) > 0) {
                // The text is drawn in the faded colour, so its strike line is too.
                QTextCharFormat struck;
                struck.setFontStrikeOut(true);
                spans.append(span(match.capturedStart(4), match.capturedLength(4), struck));
            }
        }
    }
    return spans;
}

QList<FormatSpan> linkDecorations(const QString &text, const Options &options)
{
    QList<FormatSpan> spans;
    if (!options.links)
        return spans;
    const QColor color = EditorTheme::linkColor(options.isDark);
    for (auto it = linkRegex().globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        QTextCharFormat format = foregroundFormat(color);
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        format.setUnderlineColor(color);
        // The address travels with the format, so code that reads the format need not match the
        // text again.
        format.setProperty(kLinkURLProperty, match.captured());
        spans.append(span(match.capturedStart(), match.capturedLength(), format));
    }
    return spans;
}

QList<FormatSpan> highlightMarks(const QString &text, const Options &options)
{
    QList<FormatSpan> spans;
    // The yellow of the preview page's mark rule: 0.9 of 255 is 229.5, there written as 230. The
    // light alpha is the same too.
    QColor color = QColor::fromRgbF(1.0f, 0.9f, 0.0f);
    color.setAlphaF(options.isDark ? kMarkAlphaDark : kMarkAlphaLight);
    for (auto it = markRegex().globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        QTextCharFormat format;
        format.setBackground(color);
        spans.append(span(match.capturedStart(), match.capturedLength(), format));
    }
    return spans;
}

} // namespace quillet::TextDecorations
