// The search across tabs as a pure function: what a query finds in tab texts (case, accents,
// composed and decomposed letters, emoji sequences, line endings), the excerpts shown for the
// matches and for tabs found by their names only.
#include "search/GlobalSearch.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <string>
#include <vector>

using namespace quillet;

namespace {

// Feeds small in-memory tabs to the search and compares positions, line numbers, excerpts and
// result order with values worked out by hand. Locations and lengths count UTF-16 units of the
// text as typed, even where matching treats different spellings as equal. The first tests flatten
// results into this small struct; later ones compare whole results, then call the two excerpt
// functions directly. No window or controller is involved.
struct Found
{
    qsizetype location;
    qsizetype length;
    int line;
    bool operator==(const Found &) const = default;
};

// Found by googletest when a comparison fails, so the message shows positions instead of raw
// bytes.
std::ostream &operator<<(std::ostream &out, const Found &found)
{
    return out << "(" << found.location << ", " << found.length << ", line " << found.line << ")";
}

// Each call makes a new id, so a test that checks ids must keep the returned source and read the
// id from it.
GlobalSearch::Source source(const QString &name, const QString &content)
{
    return {QUuid::createUuid(), name, content};
}

// The tab is named "tab", so a query must not occur in that name: a hit by name only would add a
// placeholder match at 0 with length 0.
std::vector<Found> textMatches(const QString &query, const QString &content)
{
    std::vector<Found> found;
    for (const GlobalSearchTabResult &result : GlobalSearch::search(query, {source(QStringLiteral("tab"), content)})) {
        for (const GlobalSearchMatch &match : result.matches)
            found.push_back({match.range.location, match.range.length, match.lineNumber});
    }
    return found;
}

QString repeated(char16_t unit, qsizetype count)
{
    return QString(count, QChar(unit));
}

// Marks the excerpt of a tab found by its name only, where no part of the text is to be
// emphasised.
const TextRange kNoHighlight{GlobalSearch::kNotFound, 0};

TEST(GlobalSearchTest, FindsTheQueryWhateverItsCaseButWithItsAccents)
{
    struct Case
    {
        const char *what;
        QString query;
        QString content;
        std::vector<Found> expected;
    };
    const std::vector<Case> cases = {
        {"ASCII case", u"note"_qs, u"NOTE Note note"_qs, {{0, 4, 1}, {5, 4, 1}, {10, 4, 1}}},
        {"query trimmed of spaces and line breaks", u"  note \n"_qs, u"a note"_qs, {{2, 4, 1}}},
        {"an accent the query lacks", u"cafe"_qs, u"café"_qs, {}},
        {"a combining accent the query lacks", u"cafe"_qs, u"cafe\u0301"_qs, {}},
        {"an accent the text lacks", u"café"_qs, u"cafe"_qs, {}},
        {"composed query, decomposed text", u"CAFÉ"_qs, u"a cafe\u0301."_qs, {{2, 5, 1}}},
        {"decomposed query, composed text", u"cafe\u0301"_qs, u"a Café."_qs, {{2, 4, 1}}},
        {"sharp s finds double s", u"straße"_qs, u"STRASSE"_qs, {{0, 7, 1}}},
        {"double s finds sharp s", u"strasse"_qs, u"Die Straße"_qs, {{4, 6, 1}}},
        {"capital sharp s", u"groß"_qs, u"GROẞ"_qs, {{0, 4, 1}}},
        {"a query ending inside a sharp s", u"stras"_qs, u"Straße"_qs, {}},
        {"ligature", u"fi"_qs, u"ﬁle"_qs, {{0, 1, 1}}},
        {"Greek", u"σοφια"_qs, u"ΣΟΦΙΑ"_qs, {{0, 5, 1}}},
        {"Kelvin sign", u"k"_qs, u"\u212A"_qs, {{0, 1, 1}}},
        {"emoji with a skin tone", u"👍🏽"_qs, u"ok 👍🏽 done"_qs, {{3, 4, 1}}},
        {"emoji without the skin tone of the text", u"👍"_qs, u"ok 👍🏽"_qs, {}},
        {"family emoji sequence", u"👨‍👩‍👧"_qs, u"a 👨‍👩‍👧 b"_qs, {{2, 8, 1}}},
        {"one person of a family emoji", u"👩"_qs, u"👨‍👩‍👧"_qs, {}},
        {"matches never overlap", u"aa"_qs, u"aaaa"_qs, {{0, 2, 1}, {2, 2, 1}}},
        {"lines end in LF", u"x"_qs, u"a\n\nx\nx"_qs, {{3, 1, 3}, {5, 1, 4}}},
        {"lines end in CR LF", u"note"_qs, u"a\r\nb\r\nnote"_qs, {{6, 4, 3}}},
        {"lines end in CR alone", u"note"_qs, u"a\rb\rnote note"_qs, {{4, 4, 1}, {9, 4, 1}}},
        {"a query across a line break", u"a\nb"_qs, u"xa\nb"_qs, {{1, 3, 1}}},
        {"nothing found", u"zebra"_qs, u"giraffe"_qs, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textMatches(c.query, c.content), c.expected) << c.what;
}

TEST(GlobalSearchTest, AQueryOfOnlyWhiteSpaceFindsNothing)
{
    // Name and text both contain white space, so a query that was not trimmed down to nothing
    // could find something here.
    for (const QString &query : {u""_qs, u"   "_qs, u" \n\t\r\n "_qs})
        EXPECT_TRUE(GlobalSearch::search(query, {source(u"a b"_qs, u"a \n b"_qs)}).isEmpty()) << query.toStdString();
}

TEST(GlobalSearchTest, StopsATabAtFiftyMatchesInTextOrder)
{
    QString content;
    // Seventy words of five units each, the space included, go well past the limit. The fiftieth
    // match starts at 49 * 5 = 245.
    for (int i = 0; i < 70; ++i)
        content += u"word "_qs;
    const std::vector<Found> found = textMatches(u"word"_qs, content);
    // Must stop the test on a wrong size, because the loop below indexes fifty elements.
    ASSERT_EQ(found.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(found[size_t(i)], (Found{i * 5, 4, 1}));
}

TEST(GlobalSearchTest, ATabFoundByItsNameOnlyShowsItsFirstNonBlankLine)
{
    const auto meeting = source(u"Meeting notes"_qs, u"\n  \t\n  Agenda for Monday  \r\nsecond"_qs);
    const auto empty = source(u"More NOTES"_qs, QString());
    const QList<GlobalSearchTabResult> results = GlobalSearch::search(u"notes"_qs, {meeting, empty});
    const QList<GlobalSearchTabResult> expected = {
        {meeting.id, meeting.name, true, {{{0, 0}, 1, u"Agenda for Monday"_qs, kNoHighlight}}},
        {empty.id, empty.name, true, {{{0, 0}, 1, QString(), kNoHighlight}}},
    };
    EXPECT_EQ(results, expected);
}

TEST(GlobalSearchTest, ATabFoundByNameAndTextListsOnlyItsTextMatches)
{
    const auto both = source(u"notes"_qs, u"my notes"_qs);
    const QList<GlobalSearchTabResult> results = GlobalSearch::search(u"NOTES"_qs, {both});
    // The name matches as well, yet no placeholder is added: the only match is the one in the
    // text, at 3 after "my ".
    const QList<GlobalSearchTabResult> expected = {{both.id, both.name, true, {{{3, 5}, 1, u"my notes"_qs, {3, 5}}}}};
    EXPECT_EQ(results, expected);
}

TEST(GlobalSearchTest, ResultsComeInTheOrderOfTheTabsWithoutTheTabsThatDidNotMatch)
{
    // The names are out of alphabetical order and the third tab matches by name only, so sorting
    // by name or by kind of hit would change the ids' order.
    const QList<GlobalSearch::Source> sources = {source(u"b"_qs, u"apple"_qs), source(u"c"_qs, u"pear"_qs),
                                                 source(u"apple pie"_qs, u"crust"_qs), source(u"a"_qs, u"Apple"_qs)};
    QList<QUuid> ids;
    for (const GlobalSearchTabResult &result : GlobalSearch::search(u"apple"_qs, sources))
        ids.append(result.tabID);
    EXPECT_EQ(ids, (QList<QUuid>{sources[0].id, sources[2].id, sources[3].id}));
}

TEST(GlobalSearchTest, AMatchsExcerptIsItsLineCutAroundItWithoutSplittingACharacter)
{
    const QString before100 = repeated(u'a', 100);
    // 200 units in all, with the match at 100. The excerpt keeps 24 units before the match, so it
    // runs from 76 up to 196, and the leading ellipsis moves the highlight to 100 - 76 + 1 = 25.
    const QString longLine = before100 + u"match"_qs + repeated(u'b', 95);
    const QString early = repeated(u'a', 10) + u"match"_qs + repeated(u'b', 185);
    // An emoji whose second half is where the excerpt would start, or end.
    const QString emojiAtStart = repeated(u'a', 75) + u"😀"_qs + repeated(u'b', 23) + u"match"_qs + repeated(u'c', 100);
    // The emoji takes units 195 and 196, so an end at 196 would keep only its first half. The
    // excerpt drops it and is 119 units long.
    const QString emojiAtEnd = before100 + u"match"_qs + repeated(u'b', 90) + u"😀"_qs + repeated(u'c', 10);
    const QString ellipsis = u"…"_qs;
    struct Case
    {
        const char *what;
        QString text;
        TextRange match;
        GlobalSearch::Snippet expected;
    };
    // Indentation is removed before the highlight is placed: "total" at 10 in the text becomes 4.
    // A match wholly within the indentation still highlights one unit. Unlike in line numbering, a
    // lone CR does begin a new line here. The range that runs past the text is cut to the 122
    // units of the excerpt, ellipses included: 122 - 25 = 97.
    const std::vector<Case> cases = {
        {"indented line", u"x\n    let total = 1\ny"_qs, {10, 5}, {u"let total = 1"_qs, {4, 5}}},
        {"tab-indented line with CR LF", u"first\r\n\tsecond note\r\nthird"_qs, {15, 4}, {u"second note"_qs, {7, 4}}},
        {"match inside the indentation", u"    x"_qs, {1, 2}, {u"x"_qs, {0, 1}}},
        {"line after a lone CR", u"a\rbcd"_qs, {3, 1}, {u"bcd"_qs, {1, 1}}},
        {"line after a line separator", u"a\u2028bcd"_qs, {3, 1}, {u"bcd"_qs, {1, 1}}},
        {"long line, match in the middle", longLine, {100, 5}, {ellipsis + longLine.mid(76, 120) + ellipsis, {25, 5}}},
        {"long line, match near the start", early, {10, 5}, {early.left(120) + ellipsis, {10, 5}}},
        {"long line, emoji at the excerpt's start", emojiAtStart, {100, 5},
         {ellipsis + emojiAtStart.mid(75, 120) + ellipsis, {26, 5}}},
        {"long line, emoji at the excerpt's end", emojiAtEnd, {100, 5},
         {ellipsis + emojiAtEnd.mid(76, 119) + ellipsis, {25, 5}}},
        {"long line, match past the excerpt's end", longLine, {100, 150}, {ellipsis + longLine.mid(76, 120) + ellipsis, {25, 97}}},
    };
    for (const Case &c : cases) {
        const GlobalSearch::Snippet snippet = GlobalSearch::lineContext(c.text, c.match);
        EXPECT_EQ(snippet.text.toStdString(), c.expected.text.toStdString()) << c.what;
        EXPECT_EQ(snippet.highlight, c.expected.highlight) << c.what << ": " << snippet.highlight.location << ", "
                                                           << snippet.highlight.length;
        // The expected text is cut with mid() and could itself split a pair, and the conversion to
        // UTF-8 would hide that, so the excerpt is also checked for lone surrogates.
        EXPECT_TRUE(snippet.text.isValidUtf16()) << c.what;
    }
}

TEST(GlobalSearchTest, ANameMatchsExcerptIsTheFirstNonBlankLineUpToAHundredAndTwentyCharacters)
{
    QString decomposed;
    // 130 letters of two units each: the limit counts whole characters here, so 120 of them keep
    // 240 units. An excerpt around a match counts units instead.
    for (int i = 0; i < 130; ++i)
        decomposed += u"e\u0301"_qs;
    struct Case
    {
        const char *what;
        QString text;
        QString expected;
    };
    // Exactly 120 characters get no ellipsis; it appears only when something was cut off. No-break
    // spaces are trimmed like ordinary ones.
    const std::vector<Case> cases = {
        {"blank lines first", u"\n  \t\n  First line  \nsecond"_qs, u"First line"_qs},
        {"CR LF and no-break spaces", u"\r\n\u00A0 hello\r\n"_qs, u"hello"_qs},
        {"empty text", QString(), QString()},
        {"only blank lines", u"  \n\t\r\n"_qs, QString()},
        {"long line of letters with combining accents", decomposed, decomposed.left(240) + u"…"_qs},
        {"exactly a hundred and twenty characters", repeated(u'z', 120), repeated(u'z', 120)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GlobalSearch::makeSnippet(c.text).toStdString(), c.expected.toStdString()) << c.what;
}

} // namespace
