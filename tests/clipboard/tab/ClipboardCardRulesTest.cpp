// The clipboard tab's rules that need no widget: card sizes, the keys of the grid and of the
// enlarged preview, the card shortcuts, the text previews and the relative times.
#include "clipboard/tab/ClipboardCardMetrics.h"
#include "clipboard/tab/ClipboardCardText.h"
#include "clipboard/tab/ClipboardKeyRules.h"
#include "fakes/QStringPrinter.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

using Effect = ClipboardKeyRules::Effect;
using Outcome = ClipboardKeyRules::Outcome;
using State = ClipboardKeyRules::State;

// MARK: card sizes

struct SizeCase
{
    const char *name;
    int gridWidth;
    bool panels;
    int perRow;
    int cardWidth;
};

// A row gives the width of the pane and the mode; the last two fields are the expected cards per
// row and card width.
class ClipboardCardSizeTest : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(ClipboardCardSizeTest, CardsShareTheRow)
{
    const SizeCase &row = GetParam();
    EXPECT_EQ(ClipboardCardMetrics::itemsPerRow(row.gridWidth, row.panels), row.perRow);
    // The height follows from the preview lines and the line height alone, so the same value is
    // expected at every width in the table, 0 included.
    const QSize size = ClipboardCardMetrics::cardSize(row.gridWidth, row.panels, 3, 15);
    EXPECT_EQ(size.width(), row.cardWidth);
    // Three lines of 15 pixels, each with its 2-pixel gap, and the card's own 28.
    EXPECT_EQ(size.height(), 79);
}

// The widths agree with 24 pixels of margins, 8 between cards and at least 200 for a card once
// there are two. For 432: 432 - 24 - 8 = 400, two cards of 200. At 431 the second no longer fits
// and the one card gets 431 - 24 = 407. For 980: (980 - 24 - 3 * 8) / 4 = 233. Panels take the
// whole 980 - 24 = 956 however wide the pane is.
INSTANTIATE_TEST_SUITE_P(
    Widths, ClipboardCardSizeTest,
    ::testing::Values(SizeCase{"TwoWithRoomToSpare", 440, false, 2, 204}, SizeCase{"TwoExactly", 432, false, 2, 200},
                      SizeCase{"OnePixelShortOfTwo", 431, false, 1, 407}, SizeCase{"OneNarrowCard", 150, false, 1, 126},
                      SizeCase{"FourInAWideWindow", 980, false, 4, 233},
                      // A pane squeezed below its margins: still a card of a real size, never negative.
                      SizeCase{"NarrowerThanTheMargins", 10, false, 1, 1}, SizeCase{"NoWidthAtAll", 0, false, 1, 1},
                      SizeCase{"PanelsSpanTheRow", 980, true, 1, 956}, SizeCase{"NarrowPanel", 5, true, 1, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClipboardCardMetrics, LineHeightRoundsTheFontsLinesUp)
{
    const QFont font = ClipboardCardMetrics::previewFont(11);
    const QFontMetricsF metrics(font);
    const int height = ClipboardCardMetrics::lineHeight(font);
    // Together the two bounds allow one whole number, the sum rounded up: for 14.2 that is 15, as
    // 14 fails the first and 16 the second. A sum that is whole already must stay as it is.
    EXPECT_GE(height, metrics.ascent() + metrics.descent() + metrics.leading());
    EXPECT_LT(height, metrics.ascent() + metrics.descent() + metrics.leading() + 1);
    EXPECT_EQ(font.pixelSize(), 11);
}

// MARK: keys of the grid

struct KeyCase
{
    const char *name;
    int key;
    State state;
    // The fixtures below share this type: one feeds the key and state to gridKey, the other to
    // previewKey.
    Outcome outcome;
};

constexpr Outcome kPassedOn{};
// Nothing happens, yet the key is taken and goes no further. An outcome that concerns no card
// carries the index -1.
constexpr Outcome kUsedUp{Effect::None, -1, true};
constexpr Outcome select(int index)
{
    return {Effect::Select, index, true};
}
// Three cards a row, seven cards (0 to 6).
constexpr State grid(std::optional<int> selected, bool previewOpen = false)
{
    // In order: the selected card, the count of cards, the cards per row, whether the view shows
    // panels, and whether the preview is open.
    return {selected, 7, 3, false, previewOpen};
}
// The same seven entries with one card a row, so Up and Down move by one.
constexpr State panels(std::optional<int> selected)
{
    return {selected, 7, 1, true, false};
}
constexpr Outcome kClear{Effect::ClearSelection, -1, true};

class ClipboardGridKeyTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(ClipboardGridKeyTest, KeyHasItsEffect)
{
    EXPECT_EQ(ClipboardKeyRules::gridKey(GetParam().key, GetParam().state), GetParam().outcome);
}

// Up and Down move by the three cards of a row. Down from 3 gives 6, the last card; from 4 it
// would give 7, past the end, so the selection stays and the key is used up. Up from 5 gives 2;
// from 1 there is no row above, so the selection is cleared. Left at card 0 is passed on, while
// Right at card 6 is used up. A selection of 7 is outside the list and counts as none for Return.
// In panels Left and Right are taken without effect even in the middle of the list.
INSTANTIATE_TEST_SUITE_P(
    Keys, ClipboardGridKeyTest,
    ::testing::Values(
        KeyCase{"ReturnActivates", Qt::Key_Return, grid(4), {Effect::Activate, 4, true}},
        KeyCase{"KeypadEnterActivates", Qt::Key_Enter, grid(0), {Effect::Activate, 0, true}},
        KeyCase{"ReturnWithoutSelectionPassesOn", Qt::Key_Return, grid(std::nullopt), kPassedOn},
        KeyCase{"ReturnOutsideTheListPassesOn", Qt::Key_Return, grid(7), kPassedOn},
        KeyCase{"SpaceTogglesThePreview", Qt::Key_Space, grid(2), {Effect::TogglePreview, 2, true}},
        KeyCase{"SpaceWithoutSelectionPassesOn", Qt::Key_Space, grid(std::nullopt), kPassedOn},
        KeyCase{"EscapeClosesThePreviewFirst", Qt::Key_Escape, grid(2, true), {Effect::DismissPreview, -1, true}},
        KeyCase{"EscapeClearsTheSelection", Qt::Key_Escape, grid(2), kClear},
        KeyCase{"EscapeWithNothingToUndoPassesOn", Qt::Key_Escape, grid(std::nullopt), kPassedOn},
        KeyCase{"LeftMovesBack", Qt::Key_Left, grid(4), select(3)},
        KeyCase{"LeftAtTheFirstPassesOn", Qt::Key_Left, grid(0), kPassedOn},
        KeyCase{"LeftWithoutSelectionPassesOn", Qt::Key_Left, grid(std::nullopt), kPassedOn},
        KeyCase{"RightMovesOn", Qt::Key_Right, grid(4), select(5)},
        KeyCase{"RightAtTheLastStays", Qt::Key_Right, grid(6), kUsedUp},
        KeyCase{"RightWithoutSelectionPassesOn", Qt::Key_Right, grid(std::nullopt), kPassedOn},
        KeyCase{"DownMovesARow", Qt::Key_Down, grid(3), select(6)},
        KeyCase{"DownPastTheListStays", Qt::Key_Down, grid(4), kUsedUp},
        KeyCase{"DownWithoutSelectionPassesOn", Qt::Key_Down, grid(std::nullopt), kPassedOn},
        KeyCase{"UpMovesARow", Qt::Key_Up, grid(5), select(2)},
        KeyCase{"UpFromTheFirstRowClears", Qt::Key_Up, grid(1), kClear},
        KeyCase{"UpWithoutSelectionPassesOn", Qt::Key_Up, grid(std::nullopt), kPassedOn},
        KeyCase{"PanelsLeftIsUsedButStays", Qt::Key_Left, panels(3), kUsedUp},
        KeyCase{"PanelsRightIsUsedButStays", Qt::Key_Right, panels(3), kUsedUp},
        KeyCase{"PanelsDownMovesOne", Qt::Key_Down, panels(0), select(1)},
        KeyCase{"PanelsUpMovesOne", Qt::Key_Up, panels(3), select(2)},
        KeyCase{"OtherKeysPassOn", Qt::Key_A, grid(3), kPassedOn},
        KeyCase{"TabPassesOn", Qt::Key_Tab, grid(3), kPassedOn}),
    [](const auto &info) { return std::string(info.param.name); });

// While the preview is open it takes Space and the arrows; the selection moves as in the grid.
class ClipboardPreviewKeyTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(ClipboardPreviewKeyTest, KeyHasItsEffect)
{
    // The caller may ask previewKey about a key once isPreviewKey has claimed it, so the table
    // must hold claimed keys alone.
    EXPECT_TRUE(ClipboardKeyRules::isPreviewKey(GetParam().key));
    EXPECT_EQ(ClipboardKeyRules::previewKey(GetParam().key, GetParam().state), GetParam().outcome);
}

// Differs from the grid where the grid would pass a key on: Left at the first card and an arrow
// without a selection are used up here. Space closes the preview outright instead of toggling it.
// Moves keep the grid's arithmetic, so Down from 3 still gives 6.
INSTANTIATE_TEST_SUITE_P(
    Keys, ClipboardPreviewKeyTest,
    ::testing::Values(KeyCase{"SpaceCloses", Qt::Key_Space, grid(2, true), {Effect::DismissPreview, -1, true}},
                      KeyCase{"EscapeCloses", Qt::Key_Escape, grid(2, true), {Effect::DismissPreview, -1, true}},
                      KeyCase{"DownFollows", Qt::Key_Down, grid(3, true), select(6)},
                      KeyCase{"UpFromTheFirstRowClears", Qt::Key_Up, grid(1, true), kClear},
                      KeyCase{"LeftAtTheFirstIsStillTaken", Qt::Key_Left, grid(0, true), kUsedUp},
                      KeyCase{"ArrowsWithoutSelectionAreTaken", Qt::Key_Right, grid(std::nullopt, true), kUsedUp}),
    [](const auto &info) { return std::string(info.param.name); });

// Return activates a card in the grid but is not claimed by the preview, so an open preview must
// not swallow it.
TEST(ClipboardPreviewKeys, OtherKeysReachTheirWidget)
{
    for (const int key : {Qt::Key_Return, Qt::Key_A, Qt::Key_Tab, Qt::Key_Backspace})
        EXPECT_FALSE(ClipboardKeyRules::isPreviewKey(key)) << key;
}

// MARK: card shortcuts

struct ShortcutCase
{
    const char *name;
    // The number of the physical key, not the character it types, so the digits work in layouts
    // where the top row needs Shift for them.
    std::uint32_t keycode;
    Qt::KeyboardModifiers modifiers;
    // The raw X modifier state. It carries the lock keys, which Qt's modifiers do not report.
    std::uint32_t nativeModifiers;
    std::optional<ClipboardKeyRules::CardShortcut> shortcut;
};

constexpr std::uint32_t kNumLock = 0x10; // Mod2, on for most keyboards all day
constexpr std::uint32_t kCapsLock = 0x2;

class ClipboardCardShortcutTest : public ::testing::TestWithParam<ShortcutCase>
{
};

TEST_P(ClipboardCardShortcutTest, TopRowDigitWithExactlyCtrlOrAlt)
{
    const ShortcutCase &row = GetParam();
    EXPECT_EQ(ClipboardKeyRules::cardShortcut(row.keycode, row.modifiers, row.nativeModifiers), row.shortcut);
}

using Card = ClipboardKeyRules::CardShortcut;
// Keycodes 10 to 18 are the top-row digits 1 to 9, and the card's index is the keycode less 10:
// keycode 12 gives card 2, the third. The second value of a Card is false for Ctrl, which copies,
// and true for Alt, which pastes. Keycode 19 is the digit 0 and has no card. Num Lock is ignored,
// whereas Caps Lock, or a second modifier beside Ctrl, rules the shortcut out.
INSTANTIATE_TEST_SUITE_P(
    Keys, ClipboardCardShortcutTest,
    ::testing::Values(
        ShortcutCase{"CtrlOneCopiesTheFirst", 10, Qt::ControlModifier, 0, Card{0, false}},
        ShortcutCase{"AltNinePastesTheNinth", 18, Qt::AltModifier, 0, Card{8, true}},
        ShortcutCase{"NumLockDoesNotCount", 12, Qt::ControlModifier, kNumLock, Card{2, false}},
        ShortcutCase{"CapsLockMakesItTyping", 10, Qt::ControlModifier, kCapsLock, std::nullopt},
        ShortcutCase{"ShiftCtrlIsAnotherShortcut", 10, Qt::ControlModifier | Qt::ShiftModifier, 0, std::nullopt},
        ShortcutCase{"CtrlAltIsAnotherShortcut", 10, Qt::ControlModifier | Qt::AltModifier, 0, std::nullopt},
        ShortcutCase{"SuperIsAnotherShortcut", 10, Qt::MetaModifier, 0, std::nullopt},
        ShortcutCase{"PlainDigitIsTyping", 10, Qt::NoModifier, 0, std::nullopt},
        ShortcutCase{"ZeroIsNoShortcut", 19, Qt::ControlModifier, 0, std::nullopt},
        ShortcutCase{"KeypadOneIsNoShortcut", 87, Qt::ControlModifier | Qt::KeypadModifier, 0, std::nullopt},
        ShortcutCase{"GraveIsNoShortcut", 49, Qt::ControlModifier, 0, std::nullopt},
        ShortcutCase{"LetterIsNoShortcut", 24, Qt::AltModifier, 0, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// MARK: previews

struct PreviewCase
{
    const char *name;
    QString text;
    QString query;
    int previewLines;
    QString preview;
    // Start and length of the marked parts, counted in the preview's text and not in the full
    // text.
    QList<ClipboardCardText::Range> highlights;
};

QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines.join(u'\n');
}

class ClipboardPreviewTextTest : public ::testing::TestWithParam<PreviewCase>
{
};

TEST_P(ClipboardPreviewTextTest, ShowsTheRightLinesAndMarks)
{
    const PreviewCase &row = GetParam();
    const ClipboardCardText::Preview preview = ClipboardCardText::preview(row.text, row.query, row.previewLines);
    EXPECT_EQ(preview.text, row.preview);
    EXPECT_EQ(preview.highlights, row.highlights);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ClipboardPreviewTextTest,
    ::testing::Values(
        PreviewCase{"IndentIsRemoved", QStringLiteral("  a\n\t\tb\n \t c"), {}, 5, QStringLiteral("a\nb\nc"), {}},
        PreviewCase{"OtherSpaceStays", QStringLiteral("\u00a0a"), {}, 5, QStringLiteral("\u00a0a"), {}},
        PreviewCase{"WindowsLinesLeaveEmptyLines", QStringLiteral("a\r\nb"), {}, 5, QStringLiteral("a\n\nb"), {}},
        PreviewCase{"UnicodeSeparatorsEndLines", QStringLiteral("a\u2028b\u2029c"), {}, 5, QStringLiteral("a\nb\nc"), {}},
        PreviewCase{"MarkupIsText", QStringLiteral("<b>x</b>"), {}, 5, QStringLiteral("<b>x</b>"), {}},
        PreviewCase{"EveryMatchInAnyCase", QStringLiteral("Ab ab AB"), QStringLiteral("ab"), 5,
                    QStringLiteral("Ab ab AB"), {{0, 2}, {3, 2}, {6, 2}}},
        PreviewCase{"MatchesDoNotOverlap", QStringLiteral("aaaa"), QStringLiteral("aa"), 5, QStringLiteral("aaaa"),
                    {{0, 2}, {2, 2}}},
        PreviewCase{"DeepMatchShowsTheLineAbove", numberedLines(30), QStringLiteral("line 10"), 3,
                    numberedLines(30).section(u'\n', 8), {{7, 7}}},
        PreviewCase{"MatchOnTheThirdLineStaysAtTheTop", numberedLines(30), QStringLiteral("line 3"), 3,
                    numberedLines(30), {{14, 6}, {223, 6}}},
        PreviewCase{"ShortTextStaysAtTheTop", numberedLines(20), QStringLiteral("line 10"), 30, numberedLines(20),
                    {{63, 7}}},
        PreviewCase{"MatchBeyondTheReadPartIsNotShown", QString(2000, u'x') + QStringLiteral("needle"),
                    QStringLiteral("needle"), 5, QString(2000, u'x'), {}},
        PreviewCase{"QueryOfSpacesIsSearchedAsIs", QStringLiteral("a b"), QStringLiteral(" "), 5,
                    QStringLiteral("a b"), {{1, 1}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClipboardPreviewText, ReadsUserPerceivedCharacters)
{
    // A flag is two code points and one character: 2,000 flags are read whole.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    QString text;
    for (int i = 0; i < 2001; ++i)
        text += flag;
    // A flag takes 4 UTF-16 units, so 8,000 units are expected and the 2001st flag is dropped.
    // Counting units instead of characters would stop after 500 flags.
    EXPECT_EQ(ClipboardCardText::preview(text, {}, 5).text.size(), 2000 * flag.size());
}

// MARK: relative time

struct TimeCase
{
    const char *name;
    double secondsAgo;
    QString text;
};

class ClipboardRelativeTimeTest : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(ClipboardRelativeTimeTest, Reads)
{
    // A fixed present, so the result depends on the age alone.
    const Timestamp now(800000000.0);
    EXPECT_EQ(ClipboardCardText::relativeTime(now.addingSeconds(-GetParam().secondsAgo), now), GetParam().text);
}

// Ages are cut down to whole units, not rounded: 3599 / 60 is 59.98 and reads 59m, 86399 / 3600 is
// 23.99 and reads 23h. "yesterday" covers 86400 up to just below 172800 seconds, whatever the
// calendar day. Larger ages stay in days, with no weeks or years. A negative age lies in the
// future, as clocks may be set back, and reads like a fresh one.
INSTANTIATE_TEST_SUITE_P(
    Ages, ClipboardRelativeTimeTest,
    ::testing::Values(TimeCase{"InTheFuture", -30, QStringLiteral("just now")},
                      TimeCase{"JustNow", 59, QStringLiteral("just now")},
                      TimeCase{"OneMinute", 60, QStringLiteral("1m ago")},
                      TimeCase{"LastMinuteOfTheHour", 3599, QStringLiteral("59m ago")},
                      TimeCase{"OneHour", 3600, QStringLiteral("1h ago")},
                      TimeCase{"SecondShortOfADay", 86399, QStringLiteral("23h ago")},
                      TimeCase{"ExactlyADay", 86400, QStringLiteral("yesterday")},
                      TimeCase{"AlmostTwoDays", 2 * 86400 - 1, QStringLiteral("yesterday")},
                      TimeCase{"TwoDays", 2 * 86400, QStringLiteral("2d ago")},
                      TimeCase{"AYear", 365 * 86400, QStringLiteral("365d ago")}),
    [](const auto &info) { return std::string(info.param.name); });

// The argument is the card's index from 0 and the badge shows the digit to press, one more. Index
// 8 is the last card with a digit, in line with the shortcuts above.
TEST(ClipboardShortcutBadge, NamesBothShortcutsOfTheCard)
{
    EXPECT_EQ(ClipboardCardText::shortcutBadge(0), QStringLiteral("Ctrl+1  Alt+1"));
    EXPECT_EQ(ClipboardCardText::shortcutBadge(8), QStringLiteral("Ctrl+9  Alt+9"));
}

} // namespace
