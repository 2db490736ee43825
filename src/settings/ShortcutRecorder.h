#pragma once

#include "model/ShortcutKeys.h"
#include "model/TripleTapDetector.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quillet {

class Clock;

// A shortcut as recorded: the record for the settings and its short form of key symbols.
struct RecordedShortcut
{
    ShortcutKeys keys;
    QString symbols;
    bool operator==(const RecordedShortcut &) const = default;
};

// What the recorder makes of the keys pressed while it records, by stored key codes and
// modifier bits (see X11KeyTable): a key pressed with at least one modifier is a combination,
// and so is a function, arrow or page key pressed alone; three presses of the same
// side-specific modifier key within half a second are a triple tap.
class ShortcutRecorder final
{
public:
    // The bits the stored records of such keys carry in place of a held modifier.
    static constexpr std::uint64_t kNumericPad = 0x200000;
    static constexpr std::uint64_t kFunction = 0x800000;

    explicit ShortcutRecorder(const Clock &clock);

    // One of the eight modifier keys went down; flags are the modifier bits held, its own included.
    std::optional<RecordedShortcut> modifierPressed(std::uint16_t keyCode, std::uint64_t flags);
    // Any other key went down.
    std::optional<RecordedShortcut> keyPressed(std::uint16_t keyCode, std::uint64_t flags);
    // Forgets the taps so far, as when recording starts again.
    void reset();

    // The bits a key sets by itself: the function bit for function, navigation and arrow keys,
    // and the numeric-pad bit as well for the arrows.
    static std::uint64_t keyFlags(std::uint16_t keyCode);

private:
    TripleTapDetector m_taps;
};

} // namespace quillet
