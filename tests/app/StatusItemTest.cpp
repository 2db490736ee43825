// The tray item's image reads on the panel it sits on: drawn light on dark panels and dark on
// light ones, and redrawn when the desktop switches between them.
#include "app/StatusItem.h"

#include "fakes/FakeSystemAppearance.h"

#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace quillet;

namespace {

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
double luminance(const QColor &color)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The lowest contrast of the image's solid pixels against the panel; 0 when it has none.
double lowestContrast(const QIcon &icon, int size, const QColor &panel)
{
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    double lowest = 0;
    bool any = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 200)
                continue;
            const double c = contrast(pixel, panel);
            lowest = any ? std::min(lowest, c) : c;
            any = true;
        }
    }
    return lowest;
}

// Text on a panel needs 4.5:1; a symbol as small as a tray icon should have no less.
constexpr double kEnoughContrast = 4.5;

struct Panel
{
    const char *name;
    QColor colour;
};

// Panel colours of common desktops in their dark and light looks.
const Panel kDarkPanels[] = {
    {"GNOME Shell top bar", QColor(0x00, 0x00, 0x00)},
    {"Breeze Dark", QColor(0x31, 0x36, 0x3b)},
    {"Adwaita dark", QColor(0x30, 0x30, 0x30)},
};
const Panel kLightPanels[] = {
    {"Breeze", QColor(0xef, 0xf0, 0xf1)},
    {"Adwaita", QColor(0xfa, 0xfa, 0xfa)},
    {"Xfce light", QColor(0xf6, 0xf5, 0xf4)},
    {"MATE light", QColor(0xed, 0xed, 0xed)},
};

} // namespace

TEST(StatusItemImage, HasEnoughContrastAgainstPanelsOfTheMatchingLook)
{
    for (const int size : {16, 22, 24, 44}) {
        for (const Panel &panel : kDarkPanels) {
            EXPECT_GE(lowestContrast(StatusItem::makeStatusBarImage(true), size, panel.colour), kEnoughContrast)
                << panel.name << " at " << size;
        }
        for (const Panel &panel : kLightPanels) {
            EXPECT_GE(lowestContrast(StatusItem::makeStatusBarImage(false), size, panel.colour), kEnoughContrast)
                << panel.name << " at " << size;
        }
    }
}

TEST(StatusItemImage, PanelsFollowTheDesktopsPreferenceButGnomeShellsIsAlwaysDark)
{
    struct Case
    {
        bool prefersDark;
        const char *currentDesktop;
        bool panelIsDark;
    };
    const Case cases[] = {
        {false, "KDE", false},
        {true, "KDE", true},
        {false, "XFCE", false},
        {false, "", false},
        {true, "", true},
        {false, "X-Cinnamon", false},
        // GNOME Shell, also under a distribution's name.
        {false, "GNOME", true},
        {false, "ubuntu:GNOME", true},
        // Sessions that name GNOME but draw their own panels.
        {false, "GNOME-Classic:GNOME", false},
        {false, "GNOME-Flashback:GNOME", false},
        {true, "GNOME-Flashback:GNOME", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StatusItem::panelIsDark(c.prefersDark, QString::fromLatin1(c.currentDesktop)), c.panelIsDark)
            << c.currentDesktop << (c.prefersDark ? " dark" : " light");
    }
}

TEST(StatusItemImage, FollowsTheDesktopWhenItSwitchesLooks)
{
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    test::FakeSystemAppearance appearance;
    StatusItem item([](QMenu &) {}, appearance);
    const QColor dark = kDarkPanels[1].colour;
    const QColor light = kLightPanels[0].colour;
    EXPECT_GE(lowestContrast(item.icon(), 22, light), kEnoughContrast);

    appearance.setPrefersDark(true);
    EXPECT_GE(lowestContrast(item.icon(), 22, dark), kEnoughContrast);

    appearance.setPrefersDark(false);
    EXPECT_GE(lowestContrast(item.icon(), 22, light), kEnoughContrast);
}
