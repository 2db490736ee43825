#include "clipboard/tab/ClipboardCardText.h"

#include "platform/core/Strings.h"
#include "platform/core/UnicodeText.h"

#include <cmath>

namespace quillet {

namespace {

constexpr double kMinute = 60.0;
constexpr double kHour = 3600.0;
constexpr double kDay = 86400.0;
// A match on this line or later scrolls the preview, so the line above it shows as context.
constexpr int kFirstScrolledLine = 4;

bool isLineSeparator(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// Each separator on its own ends a line, so CR LF leaves an empty line between two lines.
QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineSeparator(text[i])) {
            lines.append(text.mid(start, i - start).toString());
            start = i + 1;
        }
    }
    lines.append(text.mid(start).toString());
    for (QString &line : lines) {
        qsizetype indent = 0;
        while (indent < line.size() && (line[indent] == u' ' || line[indent] == u'\t'))
            ++indent;
        line.remove(0, indent);
    }
    return lines;
}

// The first characters as the user counts them. Most texts have one code unit per character:
// look at a window a little longer than the count first, and at the whole text only when the
// characters there turn out longer (accents, emoji), so a long entry costs no more than a short.
QStringView leadingCharacters(const QString &text, int count)
{
    constexpr qsizetype kSlack = 64;
    if (text.size() <= count)
        return text;
    const QStringView window = QStringView(text).left(count + kSlack);
    const QStringView found = UnicodeText::leftGraphemes(window, count);
    if (found.size() + kSlack / 2 <= window.size())
        return found;
    return UnicodeText::leftGraphemes(text, count);
}

} // namespace

ClipboardCardText::Preview ClipboardCardText::preview(const QString &text, const QString &query, int previewLines)
{
    const QStringList lines = splitLines(leadingCharacters(text, kPreviewCharacters));
    Preview result;
    result.text = lines.join(u'\n');
    if (query.isEmpty())
        return result;
    const qsizetype match = result.text.indexOf(query, 0, Qt::CaseInsensitive);
    if (match >= 0) {
        const int line = static_cast<int>(QStringView(result.text).left(match).count(u'\n')) + 1;
        if (line >= kFirstScrolledLine && previewLines < lines.size())
            result.text = lines.mid(line - 2).join(u'\n');
    }
    for (qsizetype from = 0;;) {
        const qsizetype at = result.text.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        result.highlights.append({at, query.size()});
        from = at + query.size();
    }
    return result;
}

QString ClipboardCardText::relativeTime(Timestamp date, Timestamp now)
{
    const double t = date.secondsSince(now);
    if (t > -kMinute)
        return Strings::text("time.just_now");
    const auto count = [&](double unit) { return static_cast<qlonglong>(std::trunc(-t / unit)); };
    if (t > -kHour)
        return Strings::format("time.minutes_ago", count(kMinute));
    if (t > -kDay)
        return Strings::format("time.hours_ago", count(kHour));
    if (count(kDay) == 1)
        return Strings::text("time.yesterday");
    return Strings::format("time.days_ago", count(kDay));
}

QString ClipboardCardText::shortcutBadge(int index)
{
    return Strings::format("clipboard.card.shortcuts", index + 1);
}

} // namespace quillet
