/*
 * Checks how the desktop's colour scheme value is read as dark, light or no preference, and that
 * the palette decides when there is no bus.
 */
#include "platform/PortalSystemAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

QVariant wrapped(const QVariant &value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

} // namespace

TEST(PortalSystemAppearance, ReadsTheColorSchemeValue)
{
    // 1 is dark and 2 is light, while other numbers, a string and an empty value give no
    // preference. D-Bus may wrap the number in one variant or two, and both must be opened.
    const std::pair<QVariant, std::optional<bool>> cases[] = {
        {QVariant(1u), true},
        {QVariant(2u), false},
        {QVariant(0u), std::nullopt},
        {QVariant(7u), std::nullopt},
        {wrapped(QVariant(1u)), true},
        {wrapped(wrapped(QVariant(2u))), false},
        {QVariant(QStringLiteral("1")), std::nullopt},
        {QVariant(), std::nullopt},
    };
    for (const auto &[value, dark] : cases)
        EXPECT_EQ(PortalSystemAppearance::prefersDarkFromColorScheme(value), dark) << qPrintable(value.typeName());
}

TEST(PortalSystemAppearance, WithoutABusFollowsThePalette)
{
    // A name that was never connected gives a connection that isn't open.
    const PortalSystemAppearance appearance(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_EQ(appearance.prefersDark(), PortalSystemAppearance::paletteIsDark());
}
