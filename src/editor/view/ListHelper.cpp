/*
 * Splits a line into indent, prefix and content, and builds continuations and toggled lines from
 * those parts, copying the content unchanged. The parsing and toggling functions never consult the
 * settings, so a caller has to ask isEnabled separately. moveLines does no list parsing: it works
 * on the whole text, swapping a block with its neighbour and handing a terminator across when the
 * last line lacks one.
 */
#include "editor/view/ListHelper.h"

#include "editor/view/TextLines.h"
#include "model/SettingsStore.h"

#include <limits>

namespace quillet::ListHelper {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

qsizetype leadingBlanks(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return i;
}

// A bullet or checklist item after `indentLength` blanks.
std::optional<ListMatch> matchBullet(QStringView line, qsizetype indentLength)
{
    const qsizetype i = indentLength;
    // Both characters must exist before they are read. A lone "-" is no item, while "- " is one
    // with empty content.
    if (i + 1 >= line.size() || (line[i] != u'-' && line[i] != u'*') || line[i + 1] != u' ')
        return std::nullopt;
    const QChar marker = line[i];
    ListMatch result;
    result.indent = line.first(i).toString();
    const qsizetype box = i + 2;
    // The box needs its trailing space: "- [x]" at the end of a line, like "- [X] a", falls
    // through to a plain bullet whose content starts at the bracket.
    const bool hasBox = box + 3 < line.size() && line[box] == u'[' && (line[box + 1] == u' ' || line[box + 1] == u'x')
                        && line[box + 2] == u']' && line[box + 3] == u' ';
    if (hasBox) {
        // Marker, space, three characters of box, space. "  * [x] a" gives an indent of 2 and a
        // contentStart of 8.
        result.prefix = line.sliced(i, 6).toString();
        result.kind = line[box + 1] == u'x' ? ListKind::checked() : ListKind::unchecked();
    } else {
        result.prefix = line.sliced(i, 2).toString();
        result.kind = ListKind::bullet(marker);
    }
    result.contentStart = result.indent.size() + result.prefix.size();
    return result;
}

// A numbered item after `indentLength` blanks; none when its digits overflow 64 bits.
std::optional<ListMatch> matchNumbered(QStringView line, qsizetype indentLength)
{
    qsizetype end = indentLength;
    qint64 number = 0;
    bool overflow = false;
    while (end < line.size() && line[end] >= u'0' && line[end] <= u'9') {
        const int digit = line[end].unicode() - u'0';
        // Tested before multiplying, since signed overflow is undefined. After 922337203685477580
        // a further 7 still fits and an 8 does not. The scan goes on past an overflow, and the
        // flag rejects the item below.
        if (number > (std::numeric_limits<qint64>::max() - digit) / 10)
            overflow = true;
        else
            number = number * 10 + digit;
        ++end;
    }
    if (end == indentLength || end + 1 >= line.size() || line[end] != u'.' || line[end + 1] != u' ' || overflow)
        return std::nullopt;
    ListMatch result;
    result.indent = line.first(indentLength).toString();
    // The digits stay as typed while the kind holds their value: "007. a" keeps the prefix "007. "
    // but continues as "8. ".
    result.prefix = line.sliced(indentLength, end + 2 - indentLength).toString();
    result.kind = ListKind::ordered(number);
    result.contentStart = result.indent.size() + result.prefix.size();
    return result;
}

QString successor(qint64 number)
{
    // The largest number has no 64-bit successor; its text still counts on by one.
    if (number == std::numeric_limits<qint64>::max())
        return QStringLiteral("9223372036854775808");
    return QString::number(number + 1);
}

} // namespace

std::optional<ListMatch> match(QStringView line)
{
    const qsizetype indentLength = leadingBlanks(line);
    if (auto bullet = matchBullet(line, indentLength))
        return bullet;
    return matchNumbered(line, indentLength);
}

bool isEnabled(const ListKind &kind, const SettingsStore &settings)
{
    switch (kind.type) {
    case ListKind::Type::Bullet:
        return settings.bulletListsEnabled();
    case ListKind::Type::Ordered:
        return settings.numberedListsEnabled();
    case ListKind::Type::Unchecked:
    case ListKind::Type::Checked:
        return settings.checklistsEnabled();
    }
    return false;
}

bool isEnabled(const ListKind &kind)
{
    return isEnabled(kind, SettingsStore::shared());
}

QString nextPrefix(const ListMatch &match)
{
    switch (match.kind.type) {
    case ListKind::Type::Bullet:
        return match.indent + match.kind.marker + u' ';
    case ListKind::Type::Ordered:
        return match.indent + successor(match.kind.number) + QStringLiteral(". ");
    case ListKind::Type::Unchecked:
    case ListKind::Type::Checked:
        break;
    }
    return match.indent + QStringLiteral("- [ ] ");
}

QString toggleCheckbox(const QString &line)
{
    const auto item = match(line);
    if (!item || !item->kind.isChecklist())
        return line;
    QString result = line;
    // The box starts 4 characters before the content: in "- [ ] task" contentStart is 6 and the
    // box covers 2 to 4. Three characters replace three, so offsets elsewhere in the line hold.
    const qsizetype box = item->contentStart - 4;
    result.replace(box, 3, item->kind.type == ListKind::Type::Unchecked ? QStringLiteral("[x]") : QStringLiteral("[ ]"));
    return result;
}

// "- [x] a" becomes "a", while "3. a" and "a" both become "- [ ] a". The old marker, number or
// tick is dropped, so a second call does not bring it back.
QString toggleChecklist(const QString &line)
{
    const auto item = match(line);
    if (item && item->kind.isChecklist())
        return item->indent + line.sliced(item->contentStart);
    if (item)
        return item->indent + QStringLiteral("- [ ] ") + line.sliced(item->contentStart);
    const qsizetype indentLength = leadingBlanks(line);
    return line.first(indentLength) + QStringLiteral("- [ ] ") + line.sliced(indentLength);
}

std::optional<MovedLines> moveLines(const QString &text, qsizetype location, qsizetype length, bool down)
{
    // Clamped so that 0 <= start <= end <= size, which the slices below rely on.
    const qsizetype start = qBound<qsizetype>(0, location, text.size());
    const qsizetype end = qBound<qsizetype>(start, location + length, text.size());
    QString block = text.sliced(start, end - start);
    const bool textEndedWithTerminator = TextLines::endsWithTerminator(text);

    QString result;
    qsizetype movedTo = 0;
    if (down) {
        if (end >= text.size())
            return std::nullopt;
        QString next = text.sliced(end, TextLines::lineEnd(text, end) - end);
        // Measured before next can grow, because the tail is cut from the unchanged text. Moving
        // "a\n" down in "a\nb" turns next into "b\n" and block into "a", giving "b\na" with
        // movedTo 2.
        const qsizetype nextLength = next.size();
        // The last line has no terminator: it takes the moved block's, so both stay terminated.
        if (!TextLines::endsWithTerminator(next)) {
            if (const qsizetype terminator = TextLines::trailingTerminatorLength(block)) {
                next += block.sliced(block.size() - terminator);
                block.chop(terminator);
            }
        }
        result = text.first(start) + next + block + text.sliced(end + nextLength);
        movedTo = start + next.size();
    } else {
        if (start == 0)
            return std::nullopt;
        const qsizetype previousStart = TextLines::lineStart(text, start - 1);
        QString previous = text.sliced(previousStart, start - previousStart);
        const qsizetype previousLength = previous.size();
        // Going up, the block itself may be the unterminated last line: "b" in "a\nb" takes the
        // "\n" of the line above, giving "b\na".
        if (!TextLines::endsWithTerminator(block)) {
            if (const qsizetype terminator = TextLines::trailingTerminatorLength(previous)) {
                block += previous.sliced(previous.size() - terminator);
                previous.chop(terminator);
            }
        }
        result = text.first(previousStart) + block + previous + text.sliced(previousStart + previousLength + (end - start));
        movedTo = previousStart;
    }
    if (!textEndedWithTerminator)
        result.chop(TextLines::trailingTerminatorLength(result));
    // The length is passed through as given, so it does not count a terminator that the block
    // gained or gave up on the way.
    return MovedLines{result, movedTo, length};
}

} // namespace quillet::ListHelper
