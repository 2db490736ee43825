/*
 * Turns key presses into outcomes without touching a widget: each rule reads the state it is given
 * and returns an effect, an index and whether the key was used. gridKey() serves the grid and
 * shares its arrow rules with previewKey(), which serves the open preview. The caller carries the
 * outcome out, so the state must be current at each call. Card shortcuts take a separate path,
 * from the keycode and the held modifiers to a card index.
 */
#include "clipboard/tab/ClipboardKeyRules.h"

namespace quillet {

namespace {

// The X11 keycodes of the top row's 1 to 9 (evdev's KEY_1 .. KEY_9 plus X's offset of 8). They
// are the same under XWayland and in a Wayland session's xkb keycodes.
constexpr std::uint32_t kFirstDigitKeycode = 10;
constexpr std::uint32_t kLastDigitKeycode = 18;
// Caps Lock on the X server's modifier state: a shortcut with it on is typing, not a shortcut.
constexpr std::uint32_t kLockMask = 0x2;

using Outcome = ClipboardKeyRules::Outcome;
using Effect = ClipboardKeyRules::Effect;

constexpr Outcome kPassedOn{};
// Swallows the key with no effect, so that nobody else acts on it.
constexpr Outcome kUsedUp{Effect::None, -1, true};

Outcome select(int index)
{
    return {Effect::Select, index, true};
}

} // namespace

Outcome ClipboardKeyRules::moveLeft(const State &state)
{
    // On the first card Left is passed on, whereas moveRight() uses up Right on the last one.
    if (!state.selected || *state.selected <= 0)
        return kPassedOn;
    return state.panels ? kUsedUp : select(*state.selected - 1);
}

Outcome ClipboardKeyRules::moveRight(const State &state)
{
    if (!state.selected)
        return kPassedOn;
    if (state.panels || *state.selected + 1 >= state.count)
        return kUsedUp;
    return select(*state.selected + 1);
}

Outcome ClipboardKeyRules::moveDown(const State &state)
{
    if (!state.selected)
        return kPassedOn;
    // Down keeps the column or stays put: with 4 per row and 10 cards, 5 goes to 9, but 7 would
    // reach 11 and the key is only used up.
    const int next = *state.selected + state.perRow;
    return next < state.count ? select(next) : kUsedUp;
}

Outcome ClipboardKeyRules::moveUp(const State &state)
{
    if (!state.selected)
        return kPassedOn;
    const int previous = *state.selected - state.perRow;
    // Up from the top row leaves the cards: with 4 per row, 2 gives -2 and clears the selection,
    // while 5 goes to 1.
    if (previous < 0)
        return {Effect::ClearSelection, -1, true};
    return select(previous);
}

Outcome ClipboardKeyRules::gridKey(int qtKey, const State &state)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return isInside(state) ? Outcome{Effect::Activate, *state.selected, true} : kPassedOn;
    case Qt::Key_Space:
        return isInside(state) ? Outcome{Effect::TogglePreview, *state.selected, true} : kPassedOn;
    case Qt::Key_Escape:
        // Escape works in two steps: the first press closes an open preview, the next clears the
        // selection.
        if (state.previewOpen)
            return {Effect::DismissPreview, -1, true};
        return state.selected ? Outcome{Effect::ClearSelection, -1, true} : kPassedOn;
    case Qt::Key_Left:
        return moveLeft(state);
    case Qt::Key_Right:
        return moveRight(state);
    case Qt::Key_Down:
        return moveDown(state);
    case Qt::Key_Up:
        return moveUp(state);
    default:
        return kPassedOn;
    }
}

Outcome ClipboardKeyRules::previewKey(int qtKey, const State &state)
{
    switch (qtKey) {
    case Qt::Key_Space:
        // Unlike Space in gridKey(), this does not depend on the selection, so the preview can be
        // closed even when no card is selected.
        return {Effect::DismissPreview, -1, true};
    case Qt::Key_Escape:
        return {Effect::DismissPreview, -1, true};
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const Outcome moved = gridKey(qtKey, state);
        // The preview takes the arrows even when there is nothing to move to.
        return moved.used ? moved : kUsedUp;
    }
    default:
        return kPassedOn;
    }
}

// Keep these keys in step with the cases of previewKey().
bool ClipboardKeyRules::isPreviewKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Up:
        return true;
    default:
        return false;
    }
}

std::optional<int> ClipboardKeyRules::cardShortcutDigit(std::uint32_t nativeScanCode)
{
    // The lower bound must be tested before the unsigned subtraction below, which would wrap for
    // smaller codes. Keycode 12 gives 12 - 10 + 1 = 3.
    if (nativeScanCode < kFirstDigitKeycode || nativeScanCode > kLastDigitKeycode)
        return std::nullopt;
    return static_cast<int>(nativeScanCode - kFirstDigitKeycode) + 1;
}

std::optional<ClipboardKeyRules::CardShortcut> ClipboardKeyRules::cardShortcut(std::uint32_t nativeScanCode,
                                                                               Qt::KeyboardModifiers modifiers,
                                                                               std::uint32_t nativeModifiers)
{
    const std::optional<int> digit = cardShortcutDigit(nativeScanCode);
    if (!digit || (nativeModifiers & kLockMask))
        return std::nullopt;
    // Exactly one of the two: Shift, Super or the other of them make it something else.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;
    // Digits count from 1 and cards from 0, so Ctrl with keycode 12 copies index 2 and Alt pastes
    // it. The index is not compared with the number of cards here.
    if (held == Qt::ControlModifier)
        return CardShortcut{*digit - 1, false};
    if (held == Qt::AltModifier)
        return CardShortcut{*digit - 1, true};
    return std::nullopt;
}

} // namespace quillet
