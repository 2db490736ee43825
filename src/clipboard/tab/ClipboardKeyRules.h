#pragma once

#include <Qt>

#include <cstdint>
#include <optional>

namespace quillet {

// What the keys do in the clipboard tab's grid, as pure functions of the state, so the view only
// carries out the outcome: the arrows move a keyboard selection over the cards, Return activates
// the selected card, Space opens or closes its enlarged preview and Escape steps back.
class ClipboardKeyRules final
{
public:
    ClipboardKeyRules() = delete;

    struct State
    {
        std::optional<int> selected;
        int count = 0;
        int perRow = 1;
        bool panels = false;
        bool previewOpen = false;
    };

    enum class Effect { None, Select, ClearSelection, Activate, TogglePreview, DismissPreview };

    struct Outcome
    {
        Effect effect = Effect::None;
        // The index to select, for Effect::Select.
        int index = -1;
        // Whether the key is used up; otherwise it goes on to whoever would have had it.
        bool used = false;
        bool operator==(const Outcome &) const = default;
    };

    // A key pressed while the grid has the focus (modifiers do not count).
    static Outcome gridKey(int qtKey, const State &state);
    // A key that the open preview takes: Space closes it, the arrows move the selection.
    static Outcome previewKey(int qtKey, const State &state);
    // Whether the open preview takes the key before the search field or the grid sees it.
    static bool isPreviewKey(int qtKey);

    // A card's shortcut: Ctrl copies and Alt pastes the card of the digit 1 to 9 on the top row
    // of the keyboard, whatever the layout makes the key type (the key is told by its X11
    // keycode, which Qt gives as the native scan code).
    struct CardShortcut
    {
        int index = 0;
        bool paste = false;
        bool operator==(const CardShortcut &) const = default;
    };
    static std::optional<CardShortcut> cardShortcut(std::uint32_t nativeScanCode, Qt::KeyboardModifiers modifiers,
                                                    std::uint32_t nativeModifiers);
    // The digit of a top-row key, 1 to 9; none for any other key (0, the keypad, letters).
    static std::optional<int> cardShortcutDigit(std::uint32_t nativeScanCode);

private:
    static bool isInside(const State &state) { return state.selected && *state.selected < state.count; }
    static Outcome moveLeft(const State &state);
    static Outcome moveRight(const State &state);
    static Outcome moveDown(const State &state);
    static Outcome moveUp(const State &state);
};

} // namespace quillet
