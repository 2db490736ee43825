/*
 * Converts shortcuts to and from their JSON form, names the modifier keys that can be tapped, and
 * builds the version text. Reading is strict: one bad field rejects the whole shortcut, so a
 * caller gets either a complete value or nothing. The tap names made here are the ones whose words
 * and side prefixes ShortcutKeyNames searches for, so the two must change together.
 */
#include "model/ShortcutKeys.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cmath>
#include <limits>

namespace quillet {

namespace {

const QString kModifiers = QStringLiteral("modifiers");
const QString kKeyCode = QStringLiteral("keyCode");
const QString kIsTripleTap = QStringLiteral("isTripleTap");
const QString kTapModifier = QStringLiteral("tapModifier");

// A JSON number as an unsigned integer no larger than max, or nothing.
std::optional<std::uint64_t> unsignedValue(const QJsonValue &value, std::uint64_t max)
{
    if (!value.isDouble())
        return std::nullopt;
    // An integer held as such is compared as 64 bits, without a detour through double, which is
    // exact only up to 53 bits.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        const qint64 n = variant.toLongLong();
        if (n < 0 || static_cast<std::uint64_t>(n) > max)
            return std::nullopt;
        return static_cast<std::uint64_t>(n);
    }
    const double d = value.toDouble();
    // These tests must precede the cast: converting NaN, an infinity or a number below zero to
    // unsigned is undefined. The floor test turns away 1.5.
    if (!std::isfinite(d) || d < 0 || std::floor(d) != d || d > static_cast<double>(max))
        return std::nullopt;
    return static_cast<std::uint64_t>(d);
}

struct TapKey
{
    std::uint16_t keyCode;
    const char *name;
    std::uint64_t flag;
};

// Left and right keys share one flag, so only the key code tells the side.
constexpr std::array kTapKeys{
    TapKey{54, "right-command", ShortcutKeys::kCommand}, TapKey{55, "left-command", ShortcutKeys::kCommand},
    TapKey{56, "left-shift", ShortcutKeys::kShift},       TapKey{58, "left-option", ShortcutKeys::kOption},
    TapKey{59, "left-control", ShortcutKeys::kControl},   TapKey{60, "right-shift", ShortcutKeys::kShift},
    TapKey{61, "right-option", ShortcutKeys::kOption},    TapKey{62, "right-control", ShortcutKeys::kControl},
};

} // namespace

QByteArray ShortcutKeys::toJson() const
{
    // QJsonValue has no unsigned integer, hence the signed cast; fromJson() accepts modifiers up
    // to the maximum of that signed type.
    QJsonObject object{
        {kModifiers, static_cast<qint64>(modifiers)},
        {kKeyCode, static_cast<int>(keyCode)},
        {kIsTripleTap, isTripleTap},
    };
    if (tapModifier)
        object.insert(kTapModifier, *tapModifier);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<ShortcutKeys> ShortcutKeys::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const auto modifiers = unsignedValue(object.value(kModifiers), std::numeric_limits<qint64>::max());
    const auto keyCode = unsignedValue(object.value(kKeyCode), std::numeric_limits<std::uint16_t>::max());
    const QJsonValue tripleTap = object.value(kIsTripleTap);
    // A missing key yields an undefined value, which fails these type tests too. The flag must be
    // a real boolean; 0 or 1 is refused.
    if (!modifiers || !keyCode || !tripleTap.isBool())
        return std::nullopt;

    ShortcutKeys keys;
    keys.modifiers = *modifiers;
    keys.keyCode = static_cast<std::uint16_t>(*keyCode);
    keys.isTripleTap = tripleTap.toBool();
    const QJsonValue tap = object.value(kTapModifier);
    // A missing or null name means no tap modifier, while a number or an object rejects the
    // shortcut.
    if (tap.isString())
        keys.tapModifier = tap.toString();
    else if (!tap.isUndefined() && !tap.isNull())
        return std::nullopt;
    return keys;
}

// The key code selects the name and the flag decides whether it is given: 58 with 0x80000 gives
// "left-option", 58 with 0 gives nothing.
std::optional<QString> tapModifierName(std::uint16_t keyCode, std::uint64_t modifierFlags)
{
    for (const TapKey &key : kTapKeys) {
        if (key.keyCode == keyCode)
            return (modifierFlags & key.flag) ? std::optional<QString>(QString::fromLatin1(key.name)) : std::nullopt;
    }
    return std::nullopt;
}

QString formatAppVersion(const std::optional<QString> &shortVersion, const std::optional<QString> &build)
{
    const QString unknown = QStringLiteral("unknown");
    // Both parts go into one arg() call, so a "%2" inside the version would not be replaced in
    // turn. "1.2" without a build gives "1.2 (unknown)".
    return QStringLiteral("%1 (%2)").arg(shortVersion.value_or(unknown), build.value_or(unknown));
}

const QString &appVersion()
{
    // A local static is initialised once, even with several threads, and the returned reference
    // stays valid.
    static const QString version = [] {
        const QString shortVersion = QStringLiteral(QUILLET_VERSION);
        const QString build = QStringLiteral(QUILLET_BUILD_NUMBER);
        return formatAppVersion(shortVersion.isEmpty() ? std::nullopt : std::optional(shortVersion),
                                build.isEmpty() ? std::nullopt : std::optional(build));
    }();
    return version;
}

} // namespace quillet
