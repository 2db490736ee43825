/*
 * Turns key codes and modifier bits into shortcut records, with the taps so far as the one state
 * kept between calls. Modifier presses feed the tap series, while another key ends the series and
 * may form a combination at once. Both paths give the record together with its symbols, or nothing
 * while the keys do not yet make a shortcut.
 */
#include "settings/ShortcutRecorder.h"

#include "model/ShortcutKeyNames.h"

#include <algorithm>
#include <array>

namespace quillet {

namespace {

// F1 to F20, Help/Insert, Home, End, Page Up and Down, forward Delete.
constexpr std::array<std::uint16_t, 26> kFunctionKeys{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105,
                                                      107, 113, 106, 64,  79, 80, 90, 114, 115, 119, 116, 121, 117};
constexpr std::array<std::uint16_t, 4> kArrowKeys{123, 124, 125, 126};

template<std::size_t N>
bool contains(const std::array<std::uint16_t, N> &keys, std::uint16_t keyCode)
{
    return std::find(keys.begin(), keys.end(), keyCode) != keys.end();
}

} // namespace

ShortcutRecorder::ShortcutRecorder(const Clock &clock)
    : m_taps(clock)
{
}

std::uint64_t ShortcutRecorder::keyFlags(std::uint16_t keyCode)
{
    // Arrows are missing from kFunctionKeys, so this test alone gives them their two bits.
    if (contains(kArrowKeys, keyCode))
        return kFunction | kNumericPad;
    return contains(kFunctionKeys, keyCode) ? kFunction : 0;
}

std::optional<RecordedShortcut> ShortcutRecorder::modifierPressed(std::uint16_t keyCode, std::uint64_t flags)
{
    // A key without a tap modifier name never reaches the detector.
    const std::optional<QString> name = tapModifierName(keyCode, flags & ShortcutKeys::kDeviceIndependentMask);
    if (!name || !m_taps.press(*name))
        return std::nullopt;
    const ShortcutKeys keys = ShortcutKeys::tripleTap(*name);
    return RecordedShortcut{keys, ShortcutKeyNames::symbolText(keys)};
}

std::optional<RecordedShortcut> ShortcutRecorder::keyPressed(std::uint16_t keyCode, std::uint64_t flags)
{
    // A key between the taps of a modifier breaks the series.
    m_taps.reset();
    // Key code 96 pressed alone gets kFunction here and so passes the test below; a letter pressed
    // alone stays at 0 and is not recorded.
    const std::uint64_t modifiers = (flags | keyFlags(keyCode)) & ShortcutKeys::kDeviceIndependentMask;
    if (modifiers == 0)
        return std::nullopt;
    const ShortcutKeys keys = ShortcutKeys::combination(modifiers, keyCode);
    return RecordedShortcut{keys, ShortcutKeyNames::symbolText(keys)};
}

void ShortcutRecorder::reset()
{
    m_taps.reset();
}

} // namespace quillet
