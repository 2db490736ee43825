// What the recorder makes of key presses while it records, on fake time.
#include "settings/ShortcutRecorder.h"

#include "platform/scheduling/ManualScheduler.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quillet;

namespace {

constexpr std::uint64_t kShift = ShortcutKeys::kShift;
constexpr std::uint64_t kControl = ShortcutKeys::kControl;
constexpr std::uint64_t kOption = ShortcutKeys::kOption;
constexpr std::uint64_t kCommand = ShortcutKeys::kCommand;

// One press: a modifier key (its key code and the bits then held) or another key.
struct Press
{
    std::uint16_t keyCode;
    std::uint64_t flags;
    bool isModifier = false;
    // Fake time that passes before this press, the first one included. Three taps 0.1 s apart make
    // a shortcut in the cases below, and taps 0.3 s apart do not.
    double secondsBefore = 0.1;
};

Press modifier(std::uint16_t keyCode, std::uint64_t flags, double secondsBefore = 0.1)
{
    return {keyCode, flags, true, secondsBefore};
}

} // namespace

TEST(ShortcutRecorder, RecordsCombinationsFunctionKeysAndTripleTapsButNotPlainKeys)
{
    struct Case
    {
        const char *name;
        std::vector<Press> presses;
        std::optional<ShortcutKeys> recorded; // by the last press; the others record nothing
        const char *symbols = "";
    };
    // The recorded keys can hold more bits than the press: F5 (96) goes in with flags 0 and comes
    // out with kFunction, and the arrow 126 gains kNumericPad as well. Left and right modifiers
    // share a bit, so only the key code tells them apart: 58, 58, 61 all carry kOption, yet give
    // no triple tap.
    const Case cases[] = {
        {"Ctrl+Alt+Space", {{49, kControl | kOption}}, ShortcutKeys::combination(kControl | kOption, 49), "\u2303\u2325Space"},
        {"Super+Shift+K in any order", {{40, kShift | kCommand}}, ShortcutKeys::combination(kShift | kCommand, 40),
         "\u21e7\u2318K"},
        {"a letter alone", {{0, 0}}, std::nullopt},
        {"Escape alone", {{53, 0}}, std::nullopt},
        {"F5 alone", {{96, 0}}, ShortcutKeys::combination(ShortcutRecorder::kFunction, 96), "F5"},
        {"an arrow alone", {{126, 0}},
         ShortcutKeys::combination(ShortcutRecorder::kFunction | ShortcutRecorder::kNumericPad, 126), "\u2191"},
        {"Page Down with Ctrl", {{121, kControl}}, ShortcutKeys::combination(kControl | ShortcutRecorder::kFunction, 121),
         "\u2303\u21df"},
        {"three taps of right Shift", {modifier(60, kShift), modifier(60, kShift), modifier(60, kShift)},
         ShortcutKeys::tripleTap(QStringLiteral("right-shift")), "\u21e7\u21e7\u21e7 R"},
        {"three taps of left Alt", {modifier(58, kOption), modifier(58, kOption), modifier(58, kOption)},
         ShortcutKeys::tripleTap(QStringLiteral("left-option")), "\u2325\u2325\u2325 L"},
        {"left, left, right Alt", {modifier(58, kOption), modifier(58, kOption), modifier(61, kOption)}, std::nullopt},
        {"taps 0.3 s apart", {modifier(62, kControl), modifier(62, kControl, 0.3), modifier(62, kControl, 0.3)},
         std::nullopt},
        {"a key between the taps", {modifier(59, kControl), modifier(59, kControl), {0, 0}, modifier(59, kControl)},
         std::nullopt},
        // A modifier's bit missing means the key went up, not down.
        {"releases", {modifier(58, 0), modifier(58, 0), modifier(58, 0)}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock and recorder for each case, so that taps left over from one case cannot
        // count towards the next. The recorder is given the clock, so the clock is declared first
        // and outlives it.
        ManualScheduler clock;
        ShortcutRecorder recorder(clock);
        std::optional<RecordedShortcut> last;
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            const Press &press = c.presses[i];
            // Time moves before the press is delivered, so the 0.3 s case presses at 0.1, 0.4 and
            // 0.7 s.
            clock.advance(Seconds(press.secondsBefore));
            last = press.isModifier ? recorder.modifierPressed(press.keyCode, press.flags)
                                    : recorder.keyPressed(press.keyCode, press.flags);
            // A result before the last press would mean that the recorder settled too early, for
            // example on the second of three taps.
            if (i + 1 < c.presses.size()) {
                EXPECT_FALSE(last.has_value()) << "press " << i;
            }
        }
        // Must be fatal: with a result but no expected keys, the comparison below would
        // dereference an empty optional. It also ends the whole test, so later cases do not run.
        ASSERT_EQ(last.has_value(), c.recorded.has_value());
        if (last) {
            EXPECT_EQ(last->keys, *c.recorded);
            EXPECT_EQ(last->symbols, QString::fromUtf8(c.symbols));
        }
    }
}
