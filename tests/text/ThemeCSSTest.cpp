/*
 * Checks the path from a highlight theme's style sheet to a table of colours per class.
 * ThemeCSS::parse splits the sheet into declarations for each selector, and buildThemeDict keeps
 * the colours of those selectors that selectorKey can turn into a key, read as parseColor reads
 * them. The tests take the single steps first and the whole path last. They fix the odd cases too,
 * such as unreadable colours and line breaks that are not trimmed.
 */
#include "text/HighlightJS.h"
#include "text/ThemeCSS.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// The answer for a colour that cannot be read. QColor keeps 16 bits for each channel, so this half
// is not equal to QColor(128, 128, 128), and the expected value has to be built from fractions.
const QColor kGrey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);

// The name is only for the failure message, as the rows run in a loop within one test.
struct ColorCase
{
    const char *name;
    const char *text;
    QColor expected;
};

} // namespace

TEST(ThemeCSS, ParsesColours)
{
    const ColorCase cases[] = {
        {"six digits", "#282c34", QColor(0x28, 0x2c, 0x34)},
        {"upper case digits", "#AABBCC", QColor(0xaa, 0xbb, 0xcc)},
        {"three digits expand", "#abc", QColor(0xaa, 0xbb, 0xcc)},
        {"spaces and tabs trimmed", " \t#fff\t ", QColor(255, 255, 255)},
        {"bad pair reads as zero", "#zz1020", QColor(0, 0x10, 0x20)},
        {"pair read up to its first bad digit", "#1z1020", QColor(1, 0x10, 0x20)},
        {"white", "white", QColor(Qt::white)},
        {"black", "black", QColor(Qt::black)},
        {"four digits are grey", "#abcd", kGrey},
        {"five digits are grey", "#abcde", kGrey},
        {"eight digits are grey", "#282c34ff", kGrey},
        {"functional notation is grey", "rgba(64,160,43,.15)", kGrey},
        {"other names are grey", "red", kGrey},
        {"names are case-sensitive", "White", kGrey},
        {"empty is grey", "", kGrey},
        {"a lone hash is grey", "#", kGrey},
    };
    for (const ColorCase &c : cases)
        EXPECT_EQ(ThemeCSS::parseColor(QString::fromUtf8(c.text)), c.expected) << c.name;
    // The short and the long form must also agree through HighlightJS, where each digit is
    // doubled: #abc is #aabbcc.
    EXPECT_EQ(HighlightJS::parseCSSColor(QStringLiteral("#abc")), HighlightJS::parseCSSColor(QStringLiteral("#aabbcc")));
}

TEST(ThemeCSS, TurnsClassSelectorsIntoSortedKeys)
{
    // Classes joined on one element are sorted, so both spellings of a pair lead to one key:
    // "class_" comes before "hljs-title". No key is given for a selector with an element name or a
    // descendant, nor for one that starts with a line break, since only spaces and tabs are
    // trimmed.
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {".hljs", QStringLiteral("hljs")},
        {".hljs-keyword", QStringLiteral("hljs-keyword")},
        {".hljs-title.class_", QStringLiteral("class_.hljs-title")},
        {".class_.hljs-title", QStringLiteral("class_.hljs-title")},
        {"  .hljs-title.function_\t", QStringLiteral("function_.hljs-title")},
        {"code.hljs", std::nullopt},
        {"pre code.hljs", std::nullopt},
        {".hljs-meta .hljs-string", std::nullopt},
        {"\n.hljs-keyword", std::nullopt},
    };
    for (const auto &[selector, key] : cases)
        EXPECT_EQ(ThemeCSS::selectorKey(QString::fromUtf8(selector)), key) << selector;
}

TEST(ThemeCSS, ParsesRulesIntoDeclarationsPerSelector)
{
    // The comment is not removed and stays part of the first selector. The comma after .hljs-b
    // leaves an empty selector behind it, which must not become an entry.
    const CSSRules rules = ThemeCSS::parse(QStringLiteral(
        "/* theme */.hljs{color:#abb2bf;background:#282c34}"
        ".hljs-a, .hljs-b\t,{ color : #111 ; font-weight:bold;color:#222 }"
        ".hljs-url{background:url(http://x/y.png);color:#333}"
        ".hljs-empty{}"
        ".hljs-junk{not a declaration}"
        ".hljs-a{background-color:#444}"
        ".hljs-nl{\ncolor:#555}"));

    EXPECT_EQ(rules.value(QStringLiteral("/* theme */.hljs")).value(QStringLiteral("color")), QStringLiteral("#abb2bf"));
    // A later declaration of the same property wins; properties of later rules accumulate.
    const QMap<QString, QString> a = rules.value(QStringLiteral(".hljs-a"));
    // The block sets the colour twice, #111 and then #222. The later .hljs-a rule adds its
    // background without dropping what this one set.
    EXPECT_EQ(a.value(QStringLiteral("color")), QStringLiteral("#222"));
    EXPECT_EQ(a.value(QStringLiteral("font-weight")), QStringLiteral("bold"));
    EXPECT_EQ(a.value(QStringLiteral("background-color")), QStringLiteral("#444"));
    EXPECT_EQ(rules.value(QStringLiteral(".hljs-b")).value(QStringLiteral("color")), QStringLiteral("#222"));
    // A value holding a colon is no declaration.
    EXPECT_FALSE(rules.value(QStringLiteral(".hljs-url")).contains(QStringLiteral("background")));
    // Only the declaration with the extra colon is lost; the one after it in the same block is
    // still read.
    EXPECT_EQ(rules.value(QStringLiteral(".hljs-url")).value(QStringLiteral("color")), QStringLiteral("#333"));
    // A rule that yields no declaration leaves no entry for its selector.
    EXPECT_FALSE(rules.contains(QStringLiteral(".hljs-empty")));
    EXPECT_FALSE(rules.contains(QStringLiteral(".hljs-junk")));
    EXPECT_FALSE(rules.contains(QString()));
    // Line breaks are not trimmed: the property keeps its line break.
    EXPECT_TRUE(rules.value(QStringLiteral(".hljs-nl")).contains(QStringLiteral("\ncolor")));
}

TEST(ThemeCSS, BuildsTheClassTableFromColourDeclarationsOnly)
{
    const ThemeDict dict = ThemeCSS::buildThemeDict(ThemeCSS::parse(QStringLiteral(
        ".hljs{color:#010101;background:#020202}"
        ".hljs-keyword{color:#030303;font-weight:bold}"
        ".hljs-addition{background-color:#040404}"
        ".hljs-bold{font-weight:bold}"
        ".hljs-title.class_,.hljs-a,.hljs-b{color:#050505}"
        "code .hljs-descendant{color:#060606}"
        ".hljs-back{background:#070707}")));

    // The first member is the text colour, the second the background. The sheet gives .hljs a
    // background too, but through `background`, and only `background-color` is taken up.
    EXPECT_EQ(dict.value(QStringLiteral("hljs")), (TextAttributes{QColor(1, 1, 1), std::nullopt}));
    EXPECT_EQ(dict.value(QStringLiteral("hljs-keyword")), (TextAttributes{QColor(3, 3, 3), std::nullopt}));
    EXPECT_EQ(dict.value(QStringLiteral("hljs-addition")), (TextAttributes{std::nullopt, QColor(4, 4, 4)}));
    EXPECT_EQ(dict.value(QStringLiteral("class_.hljs-title")), (TextAttributes{QColor(5, 5, 5), std::nullopt}));
    EXPECT_EQ(dict.value(QStringLiteral("hljs-a")), dict.value(QStringLiteral("hljs-b")));
    EXPECT_FALSE(dict.contains(QStringLiteral("hljs-bold")));
    EXPECT_FALSE(dict.contains(QStringLiteral("hljs-back")));
    // The six are hljs, hljs-keyword, hljs-addition, class_.hljs-title, hljs-a and hljs-b. The
    // count also proves that the descendant selector added nothing under some other key.
    EXPECT_EQ(dict.size(), 6);
}
