/*
 * Checks the spans that TextDecorations lays over a text for list markers, checkboxes, links and
 * highlight marks. The spans are first turned into plain values, by pieces() where the format
 * matters and by ranges() where only the place does, so that whole lists can be compared at once.
 * Fixed texts pin down the edge cases. The last test then holds the same functions against regular
 * expressions over two thousand generated texts.
 */
#include "editor/view/TextDecorations.h"

#include "editor/theme/EditorTheme.h"
#include "fakes/QStringPrinter.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

TextDecorations::Options options()
{
    // Sets the foreground alone and leaves the rest at its defaults, so a test that wants a kind
    // of decoration off has to switch it off itself.
    TextDecorations::Options o;
    o.foreground = QColor(64, 62, 65);
    return o;
}

// A span as (start, length, what it sets), for comparing.
using Piece = std::tuple<int, int, QString>;

QString describe(const QTextCharFormat &format)
{
    QStringList parts;
    // The property is asked for first because foreground() returns a black brush when none was
    // set, and a missing colour would then look like a real one.
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        parts << format.foreground().color().name(QColor::HexArgb);
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        parts << QStringLiteral("bg");
    if (format.fontStrikeOut())
        parts << QStringLiteral("strike");
    if (format.hasProperty(TextDecorations::kLinkURLProperty))
        parts << QStringLiteral("link:") + format.stringProperty(TextDecorations::kLinkURLProperty);
    return parts.join(u' ');
}

// Keeps the order of the spans, so the same spans in another order do not compare equal.
QList<Piece> pieces(const QList<FormatSpan> &spans)
{
    QList<Piece> result;
    for (const FormatSpan &span : spans)
        result.append({span.start, span.length, describe(span.format)});
    return result;
}

QList<std::pair<int, int>> ranges(const QList<FormatSpan> &spans)
{
    QList<std::pair<int, int>> result;
    for (const FormatSpan &span : spans)
        result.append({span.start, span.length});
    return result;
}

// Taken from the theme, so the expected names follow when its colours change.
const QString kMarker = EditorTheme::listMarkerColor(false).name(QColor::HexArgb);
const QString kBox = EditorTheme::checkboxColor(false).name(QColor::HexArgb);

// An alpha of 0.4 becomes the byte 102, so the foreground (64, 62, 65) of options() is named
// #66403e41.
QString fadedName(QColor color)
{
    color.setAlphaF(0.4);
    return color.name(QColor::HexArgb);
}

} // namespace

TEST(TextDecorations, ListMarkersNumbersAndCheckboxes)
{
    // The lines start at 0, 4, 12, 15, 19, 30, 41 and 48. "-x" and "3.c" get nothing because no
    // blank follows the marker, and the capital X in the last line makes no checkbox, so that line
    // has only its bullet.
    const QString text = QStringLiteral("- a\n  12. b\n-x\n3.c\n* [ ] todo\n- [x] done\n- [x] \n* [X] no");
    const QString faded = fadedName(QColor(64, 62, 65));
    const QString fadedBox = fadedName(EditorTheme::checkboxColor(false));
    // The order is expected too: the bullets, then the numbers, then the checklists line by line,
    // where a checked line gives the whole line, its box and its struck text.
    EXPECT_EQ(pieces(TextDecorations::listDecorations(text, options())),
              (QList<Piece>{
                  {0, 1, kMarker},   // "-"
                  {19, 1, kMarker},  // "*" of "* [ ] todo"
                  {30, 1, kMarker},  // "-" of "- [x] done"
                  {41, 1, kMarker},  // "-" of "- [x] "
                  {48, 1, kMarker},  // "*" of "* [X] no"
                  {4, 5, kMarker},   // "  12." with its indent
                  {21, 3, kBox},     // "[ ]"
                  {30, 10, faded},   // the checked line
                  {32, 3, fadedBox}, // its box
                  {36, 4, QStringLiteral("strike")},
                  {41, 6, faded}, // checked with nothing after the blank: no strike
                  {43, 3, fadedBox},
              }));
}

TEST(TextDecorations, SwitchedOffKindsGetNothing)
{
    TextDecorations::Options o = options();
    o.bullets = o.numbers = o.checklists = o.links = false;
    // This text would get bullet, checkbox and number spans with the kinds switched on, so the
    // empty list is due to the switches.
    EXPECT_TRUE(TextDecorations::listDecorations(QStringLiteral("- [ ] a\n1. b"), o).isEmpty());
    EXPECT_TRUE(TextDecorations::linkDecorations(QStringLiteral("https://a.b"), o).isEmpty());
}

TEST(TextDecorations, LinksEndOnAnAddressCharacterAndCarryTheirText)
{
    const QString text = QStringLiteral("(see https://example.org/a_b). and http://x.io/?q=1&r=2# end https:// nothing");
    const auto spans = TextDecorations::linkDecorations(text, options());
    // Fatal, because the lines below index both spans.
    ASSERT_EQ(spans.size(), 2);
    EXPECT_EQ(text.mid(spans[0].start, spans[0].length), QStringLiteral("https://example.org/a_b"));
    EXPECT_EQ(spans[0].format.stringProperty(TextDecorations::kLinkURLProperty), QStringLiteral("https://example.org/a_b"));
    EXPECT_EQ(text.mid(spans[1].start, spans[1].length), QStringLiteral("http://x.io/?q=1&r=2#"));
    EXPECT_EQ(spans[1].format.underlineStyle(), QTextCharFormat::SingleUnderline);
}

TEST(TextDecorations, MarksNeedACharacterOtherThanEqualsAndTakeTheShortestRun)
{
    const auto marked = [](const QString &text) {
        QStringList found;
        for (const FormatSpan &span : TextDecorations::highlightMarks(text, options()))
            found << text.mid(span.start, span.length);
        return found;
    };
    EXPECT_EQ(marked(QStringLiteral("a ==b== c ==d=e== f")), (QStringList{"==b==", "==d=e=="}));
    // The character after the opening pair may not be an equals sign, so four in a row mark
    // nothing, and in "===x==" the mark starts at the second sign.
    EXPECT_EQ(marked(QStringLiteral("====")), QStringList());
    EXPECT_EQ(marked(QStringLiteral("===x==")), QStringList{"==x=="});
    EXPECT_EQ(marked(QStringLiteral("==a\nb==")), QStringList{"==a\nb=="});
    EXPECT_EQ(marked(QStringLiteral("==open")), QStringList());
}

// The hand-written matchers against the patterns they stand for, over generated texts made
// of the characters that matter to them.
TEST(TextDecorations, AgreeWithTheirPatterns)
{
    // Multiline lets ^ match after every line break, and the Unicode option makes \d and \S go by
    // Unicode properties, not by ASCII alone.
    const QRegularExpression::PatternOptions lines =
        QRegularExpression::MultilineOption | QRegularExpression::UseUnicodePropertiesOption;
    // The lookahead demands the blank but leaves it out of the match, so the match ends on the
    // marker.
    const QRegularExpression bullet(QStringLiteral("^[ \\t]*[-*](?= )"), lines);
    const QRegularExpression number(QStringLiteral("^[ \\t]*\\d+\\.(?= )"), lines);
    const QRegularExpression checklist(QStringLiteral("^([ \\t]*[-*] )(\\[[ x]\\])( )(.*)"), lines);
    const QRegularExpression link(QStringLiteral("https?://\\S*[a-zA-Z0-9/\\-_~=#%&]"), QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpression mark(QStringLiteral("==[^=](?:[^=]|=[^=])*?=="), QRegularExpression::UseUnicodePropertiesOption);
    const auto matches = [](const QRegularExpression &regex, const QString &text, int group = 0) {
        QList<std::pair<int, int>> found;
        for (auto it = regex.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            found.append({int(m.capturedStart(group)), int(m.capturedLength(group))});
        }
        return found;
    };

    // Whole pieces such as "http", "://" and "12." are among the atoms, since single characters
    // would rarely line up into a link or a number.
    const QStringList atoms{"-", "*", " ", "\t", "[", "]", "x", "X", "=", "==", "\n", "1", "12.", ".", "a",
                            "http", "s", "://", "/", ")", "_", "é"};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // The upper bound is exclusive: 1 to 29 atoms.
        const int count = random.bounded(1, 30);
        for (int i = 0; i < count; ++i)
            text += atoms[random.bounded(atoms.size())];

        TextDecorations::Options o = options();
        o.numbers = o.checklists = false;
        const auto bullets = ranges(TextDecorations::listDecorations(text, o));
        QList<std::pair<int, int>> expectedBullets;
        // The pattern takes the indent along but the decoration covers only the marker, the last
        // character matched. For a tab and "- " the match (0, 2) becomes (1, 1). Number spans
        // include their indent and need no such step.
        for (const auto &[start, length] : matches(bullet, text))
            expectedBullets.append({start + length - 1, 1});
        ASSERT_EQ(bullets, expectedBullets) << text.toStdString();

        o = options();
        o.bullets = o.checklists = false;
        ASSERT_EQ(ranges(TextDecorations::listDecorations(text, o)), matches(number, text)) << text.toStdString();

        o = options();
        o.bullets = o.numbers = false;
        // A checked line brings spans besides its box, so they are narrowed down before the
        // comparison with group 2, the box.
        QList<std::pair<int, int>> boxes;
        for (const FormatSpan &span : TextDecorations::listDecorations(text, o)) {
            if (span.length == 3 && text.mid(span.start, 1) == u"[")
                boxes.append({span.start, span.length});
        }
        ASSERT_EQ(boxes, matches(checklist, text, 2)) << text.toStdString();

        ASSERT_EQ(ranges(TextDecorations::linkDecorations(text, options())), matches(link, text)) << text.toStdString();
        ASSERT_EQ(ranges(TextDecorations::highlightMarks(text, options())), matches(mark, text)) << text.toStdString();
    }
}
