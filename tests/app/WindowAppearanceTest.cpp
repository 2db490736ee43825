// The editor window's colours.
#include "app/WindowAppearance.h"

#include "editor/theme/EditorTheme.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// The tolerance takes a channel kept as a fraction or rounded to the nearest step, but not one cut
// off: for 56.66 with 57 expected, 56.66 is 0.34 away and passes, while 56 is a whole step away
// and fails.
void expectColour(const QColor &actual, int red, int green, int blue)
{
    EXPECT_NEAR(actual.redF() * 255, red, 0.6);
    EXPECT_NEAR(actual.greenF() * 255, green, 0.6);
    EXPECT_NEAR(actual.blueF() * 255, blue, 0.6);
}

} // namespace

TEST(WindowAppearance, ShadesTheBackgroundSixPercentTowardWhiteWhenDarkAndBlackWhenLight)
{
    // 37 + (255 - 37) * 0.06 = 50.08; 44 + 211 * 0.06 = 56.66; 255 * 0.94 = 239.7.
    expectColour(WindowAppearance::windowBackground({true, QColor(37, 37, 44), QColor(Qt::white)}), 50, 50, 57);
    expectColour(WindowAppearance::windowBackground({false, QColor(Qt::white), QColor(Qt::black)}), 240, 240, 240);
    // Each channel is scaled by itself: 100 * 0.94 = 94, 0 stays 0, and 200 * 0.94 = 188.
    expectColour(WindowAppearance::windowBackground({false, QColor(100, 0, 200), QColor(Qt::black)}), 94, 0, 188);
}

TEST(WindowAppearance, KeepsABackgroundItCannotBlend)
{
    // An invalid background stays invalid and is not blended into a near-black that would look
    // like a real colour.
    EXPECT_FALSE(WindowAppearance::windowBackground({true, QColor(), QColor(Qt::white)}).isValid());
}

TEST(WindowAppearance, GivesTheWindowTheThemesColours)
{
    const EditorTheme &dark = EditorTheme::dark();
    const QPalette palette = WindowAppearance::palette(dark);
    // Only the window around the text is shaded; the text's own background, Base, is the theme's
    // unchanged.
    EXPECT_EQ(palette.color(QPalette::Window), WindowAppearance::windowBackground(dark));
    EXPECT_EQ(palette.color(QPalette::Base), dark.background);
    EXPECT_EQ(palette.color(QPalette::WindowText), dark.foreground);
    EXPECT_EQ(palette.color(QPalette::Text), dark.foreground);
}
