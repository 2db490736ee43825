/*
 * Pins down, as text in and text out, how list lines are recognised, continued, toggled and moved.
 * A line is first split into indent, prefix and kind, and that result is what the prefix of the
 * following line is built from. The toggles take and return a whole line, while moving works on a
 * whole text with a selection and returns nothing when there is no line to change places with. Two
 * tables drive the parameterised tests for parsing and moving; no widget is involved, and settings
 * matter only for the switches of the list kinds.
 */
#include "editor/view/ListHelper.h"

#include "fakes/SettingsWithFakes.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillet;

namespace {

// Derives contentStart from the two strings, so that the rows need not state it: an indent of two
// spaces and the prefix "* [x] " give 2 + 6 = 8.
ListMatch item(const QString &indent, const QString &prefix, ListKind kind)
{
    return ListMatch{indent, prefix, kind, indent.size() + prefix.size()};
}

// `name` becomes part of the test's name, so it must be unique in the table and hold only letters,
// digits and underscores.
struct MatchCase
{
    const char *name;
    QString line;
    std::optional<ListMatch> expected;
};

class ListHelperMatch : public ::testing::TestWithParam<MatchCase>
{
};

// A box that does not parse falls back to a plain bullet: "* [X] item" has the prefix "* ", and
// "[X] item" is content. The prefix takes just one space after the marker, so a second one belongs
// to the content. A number one above the qint64 maximum makes the line no list item at all, rather
// than a clamped or wrapped one.
const MatchCase kMatchCases[] = {
    {"Bullet", QStringLiteral("- item"), item({}, QStringLiteral("- "), ListKind::bullet(u'-'))},
    {"StarBullet", QStringLiteral("* item"), item({}, QStringLiteral("* "), ListKind::bullet(u'*'))},
    {"BareMarker", QStringLiteral("- "), item({}, QStringLiteral("- "), ListKind::bullet(u'-'))},
    {"NoSpaceAfterMarker", QStringLiteral("-item"), std::nullopt},
    {"TwoSpacesKeepContentSpace", QStringLiteral("-  item"), item({}, QStringLiteral("- "), ListKind::bullet(u'-'))},
    {"CapitalXIsNoBox", QStringLiteral("* [X] item"), item({}, QStringLiteral("* "), ListKind::bullet(u'*'))},
    {"BoxWithoutSpaceIsNoBox", QStringLiteral("- [ ]item"), item({}, QStringLiteral("- "), ListKind::bullet(u'-'))},
    {"Unchecked", QStringLiteral("- [ ] task"), item({}, QStringLiteral("- [ ] "), ListKind::unchecked())},
    {"Checked", QStringLiteral("  * [x] done"), item(QStringLiteral("  "), QStringLiteral("* [x] "), ListKind::checked())},
    {"TabIndent", QStringLiteral("\t\t- item"), item(QStringLiteral("\t\t"), QStringLiteral("- "), ListKind::bullet(u'-'))},
    {"LeadingZeros", QStringLiteral("007. item"), item({}, QStringLiteral("007. "), ListKind::ordered(7))},
    {"NumberIndented", QStringLiteral("   12. x"), item(QStringLiteral("   "), QStringLiteral("12. "), ListKind::ordered(12))},
    {"Parenthesis", QStringLiteral("1) item"), std::nullopt},
    {"NoSpaceAfterDot", QStringLiteral("1.item"), std::nullopt},
    {"LargestNumber", QStringLiteral("9223372036854775807. x"),
     item({}, QStringLiteral("9223372036854775807. "), ListKind::ordered(std::numeric_limits<qint64>::max()))},
    {"OverflowingNumber", QStringLiteral("9223372036854775808. x"), std::nullopt},
    {"PlainText", QStringLiteral("hello"), std::nullopt},
    {"Empty", QString(), std::nullopt},
};

} // namespace

TEST_P(ListHelperMatch, ParsesTheLine)
{
    const MatchCase &c = GetParam();
    EXPECT_EQ(ListHelper::match(c.line), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Lines, ListHelperMatch, ::testing::ValuesIn(kMatchCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ListHelper, ContentStartCountsIndentAndPrefix)
{
    EXPECT_EQ(ListHelper::match(u"\t\t- item")->contentStart, 4);
    EXPECT_EQ(ListHelper::match(u"- ")->contentStart, 2);
    EXPECT_EQ(ListHelper::match(u"  - [x] a")->contentStart, 8);
}

// The new prefix includes the indent. Leading zeros are lost, so "007. " is followed by "8. ". A
// checklist item continues unchecked and with a dash even after a star, whereas a plain star
// bullet keeps its star.
TEST(ListHelper, NextPrefixContinuesEachKind)
{
    EXPECT_EQ(ListHelper::nextPrefix(*ListHelper::match(u"  * a")), QStringLiteral("  * "));
    EXPECT_EQ(ListHelper::nextPrefix(*ListHelper::match(u"007. item")), QStringLiteral("8. "));
    EXPECT_EQ(ListHelper::nextPrefix(*ListHelper::match(u"  * [x] done")), QStringLiteral("  - [ ] "));
    EXPECT_EQ(ListHelper::nextPrefix(*ListHelper::match(u"- [ ] a")), QStringLiteral("- [ ] "));
}

// The successor does not fit into a qint64, yet the text must show it correctly. By the
// OverflowingNumber row above, a line starting with that prefix is no longer matched as a list
// item.
TEST(ListHelper, NextPrefixOfTheLargestNumberDoesNotOverflow)
{
    const auto largest = ListHelper::match(u"9223372036854775807. x");
    ASSERT_TRUE(largest);
    EXPECT_EQ(ListHelper::nextPrefix(*largest), QStringLiteral("9223372036854775808. "));
}

// Each switch affects its own kind: with bullets off, numbered lists are still on. Checked and
// unchecked items share one switch.
TEST(ListHelper, IsEnabledFollowsTheSwitchOfEachKind)
{
    test::SettingsWithFakes settings;
    settings.store.setBulletListsEnabled(false);
    EXPECT_FALSE(ListHelper::isEnabled(ListKind::bullet(u'-'), settings.store));
    EXPECT_TRUE(ListHelper::isEnabled(ListKind::ordered(1), settings.store));
    settings.store.setNumberedListsEnabled(false);
    settings.store.setChecklistsEnabled(false);
    EXPECT_FALSE(ListHelper::isEnabled(ListKind::ordered(1), settings.store));
    EXPECT_FALSE(ListHelper::isEnabled(ListKind::checked(), settings.store));
    EXPECT_FALSE(ListHelper::isEnabled(ListKind::unchecked(), settings.store));
}

// Only the box changes; indent and marker stay. A line that match() does not take for a checklist
// item, such as one with a capital X, comes back as it was.
TEST(ListHelper, ToggleCheckboxFlipsOnlyChecklistItems)
{
    EXPECT_EQ(ListHelper::toggleCheckbox(QStringLiteral("- [ ] task")), QStringLiteral("- [x] task"));
    EXPECT_EQ(ListHelper::toggleCheckbox(QStringLiteral("  * [x] done")), QStringLiteral("  * [ ] done"));
    EXPECT_EQ(ListHelper::toggleCheckbox(QStringLiteral("- [X] task")), QStringLiteral("- [X] task"));
    EXPECT_EQ(ListHelper::toggleCheckbox(QStringLiteral("- task")), QStringLiteral("- task"));
}

// An existing bullet or number is replaced by the box, and the indent stays. Toggling again
// removes the whole prefix, so the star of the first line does not return: "  * buy milk" ends as
// "  buy milk".
TEST(ListHelper, ToggleChecklistRoundTrips)
{
    const QString once = ListHelper::toggleChecklist(QStringLiteral("  * buy milk"));
    EXPECT_EQ(once, QStringLiteral("  - [ ] buy milk"));
    EXPECT_EQ(ListHelper::toggleChecklist(once), QStringLiteral("  buy milk"));
    EXPECT_EQ(ListHelper::toggleChecklist(QStringLiteral("buy bread")), QStringLiteral("- [ ] buy bread"));
    EXPECT_EQ(ListHelper::toggleChecklist(QStringLiteral("3. step")), QStringLiteral("- [ ] step"));
    EXPECT_EQ(ListHelper::toggleChecklist(QString()), QStringLiteral("- [ ] "));
}

namespace {

// `location` and `length` are the selection before the move. Without an expected text no move is
// possible, and expectedLocation is not looked at.
struct MoveCase
{
    const char *name;
    QString text;
    qsizetype location;
    qsizetype length;
    bool down;
    std::optional<QString> expectedText;
    qsizetype expectedLocation;
};

class ListHelperMove : public ::testing::TestWithParam<MoveCase>
{
};

// Between terminated lines each terminator travels with its line. If the unterminated last line
// takes part, the terminator stays between the two instead: "A\r\nB" becomes "B\r\nA", not
// "BA\r\n". The selection follows its line, so in the mixed row it moves from 0 to 2, the length
// of "B\n".
const MoveCase kMoveCases[] = {
    {"DownIntoLastLine", QStringLiteral("A\nB"), 0, 2, true, QStringLiteral("B\nA"), 2},
    {"UpFromLastLine", QStringLiteral("A\nB"), 2, 1, false, QStringLiteral("B\nA"), 0},
    {"LastLineDown", QStringLiteral("A\nB"), 2, 1, true, std::nullopt, 0},
    {"FirstLineUp", QStringLiteral("A\nB"), 0, 2, false, std::nullopt, 0},
    {"EmptyLastLineUp", QStringLiteral("A\nB\n"), 4, 0, false, QStringLiteral("A\n\nB"), 2},
    {"MiddleDown", QStringLiteral("A\nB\nC\n"), 2, 2, true, QStringLiteral("A\nC\nB\n"), 4},
    {"CrlfDownIntoLastLine", QStringLiteral("A\r\nB"), 0, 3, true, QStringLiteral("B\r\nA"), 3},
    {"CrlfUpFromLastLine", QStringLiteral("A\r\nB"), 3, 1, false, QStringLiteral("B\r\nA"), 0},
    {"CrlfMiddleUp", QStringLiteral("A\r\nB\r\nC\r\n"), 3, 3, false, QStringLiteral("B\r\nA\r\nC\r\n"), 0},
    {"CrlfEmptyLastLineUp", QStringLiteral("A\r\nB\r\n"), 6, 0, false, QStringLiteral("A\r\n\r\nB"), 3},
    {"MixedTerminatorsTravelWithTheirLines", QStringLiteral("A\r\nB\nC"), 0, 3, true, QStringLiteral("B\nA\r\nC"), 2},
    {"CarriageReturnsOnly", QStringLiteral("A\rB"), 0, 2, true, QStringLiteral("B\rA"), 2},
};

} // namespace

TEST_P(ListHelperMove, MovesWholeLines)
{
    const MoveCase &c = GetParam();
    const auto moved = ListHelper::moveLines(c.text, c.location, c.length, c.down);
    // Returning here keeps the checks below from reading an empty optional.
    if (!c.expectedText) {
        EXPECT_FALSE(moved.has_value());
        return;
    }
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->text, *c.expectedText);
    EXPECT_EQ(moved->location, c.expectedLocation);
    // The terminators may change places, but the selection length is expected back unchanged.
    EXPECT_EQ(moved->length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Texts, ListHelperMove, ::testing::ValuesIn(kMoveCases),
                         [](const auto &info) { return std::string(info.param.name); });
