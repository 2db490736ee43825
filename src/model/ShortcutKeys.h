#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillet {

// One global shortcut: either a key combination or three taps of one side-specific modifier.
// Stored as JSON with the desktop-neutral key codes and modifier bits below; the hotkey layer
// translates them to the windowing system's own codes.
struct ShortcutKeys
{
    // Modifier bits (only bits 16 and up are used).
    static constexpr std::uint64_t kShift = 0x20000;
    static constexpr std::uint64_t kControl = 0x40000;
    static constexpr std::uint64_t kOption = 0x80000;  // Alt
    static constexpr std::uint64_t kCommand = 0x100000; // Super
    static constexpr std::uint64_t kDeviceIndependentMask = ~std::uint64_t(0xFFFF);

    std::uint64_t modifiers = 0;
    std::uint16_t keyCode = 0;
    bool isTripleTap = false;
    std::optional<QString> tapModifier;

    static ShortcutKeys tripleTap(const QString &modifierName) { return {0, 0, true, modifierName}; }
    static ShortcutKeys combination(std::uint64_t modifiers, std::uint16_t keyCode)
    {
        return {modifiers & kDeviceIndependentMask, keyCode, false, std::nullopt};
    }

    bool operator==(const ShortcutKeys &) const = default;

    // Compact JSON object with "modifiers", "keyCode", "isTripleTap" and, when present, "tapModifier".
    QByteArray toJson() const;
    // Fails on a missing required key, a wrong type, a negative or fractional number, or a
    // key code beyond 16 bits.
    static std::optional<ShortcutKeys> fromJson(const QByteArray &json);
};

// The side-specific name of the modifier key with this key code while its flag is set in the
// modifier bits ("left-option" for 58 with kOption); nothing for a released modifier or any other key.
std::optional<QString> tapModifierName(std::uint16_t keyCode, std::uint64_t modifierFlags);

// "<version> (<build>)", with "unknown" for a missing part. Computed once.
const QString &appVersion();
QString formatAppVersion(const std::optional<QString> &shortVersion, const std::optional<QString> &build);

} // namespace quillet

Q_DECLARE_METATYPE(quillet::ShortcutKeys)
