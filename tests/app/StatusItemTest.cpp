// The tray item's image reads on the panel it sits on: drawn light on dark panels and dark on
// light ones, redrawn when the desktop switches between them, and still readable on a panel of
// the other look, since desktops often say one thing and paint another.
#include "app/StatusItem.h"

#include "fakes/FakeSystemAppearance.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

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

// The colour most of the image's solid pixels have: the shape's own, not its ring.
QColor bodyColour(const QIcon &icon, int size)
{
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255)
                ++counts[image.pixel(x, y)];
        }
    }
    QRgb most = 0;
    int mostCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    return mostCount > 0 ? QColor::fromRgba(most) : QColor();
}

double bodyContrast(const QIcon &icon, int size, const QColor &panel)
{
    const QColor body = bodyColour(icon, size);
    return body.isValid() ? contrast(body, panel) : 0;
}

// The image as the panel shows it.
QImage onPanel(const QIcon &icon, int size, const QColor &panel)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, icon.pixmap(size, size));
    return image;
}

// The share of the image's square that stands out from the panel by at least 3:1, the least
// contrast for parts of graphics.
double shareStandingOut(const QImage &image, const QColor &panel)
{
    int standing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (contrast(image.pixelColor(x, y), panel) >= 3.0)
                ++standing;
        }
    }
    return double(standing) / (image.width() * image.height());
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
            EXPECT_GE(bodyContrast(StatusItem::makeStatusBarImage(true), size, panel.colour), kEnoughContrast)
                << panel.name << " at " << size;
        }
        for (const Panel &panel : kLightPanels) {
            EXPECT_GE(bodyContrast(StatusItem::makeStatusBarImage(false), size, panel.colour), kEnoughContrast)
                << panel.name << " at " << size;
        }
    }
}

// Black, white and mid-grey panels, whichever look the desktop claims: 15 % of the picture's
// square stands out at every size trays use. (An outline in one colour leaves nothing on a panel
// of that colour.) With QUILLET_SCREENSHOT_DIR set, the images on the panels are saved there as
// one picture to look at.
TEST(StatusItemImage, ReadsOnBlackWhiteAndGreyPanelsWhateverTheDesktopSays)
{
    const QColor panels[] = {QColor(Qt::black), QColor(Qt::white), QColor(0x80, 0x80, 0x80)};
    const int sizes[] = {16, 22, 24, 32, 48};
    constexpr double kEnoughShare = 0.15;
    QImage sheet(2 * 3 * 56, int(std::size(sizes)) * 56, QImage::Format_ARGB32);
    QPainter sheetPainter(&sheet);
    for (const bool saysDark : {false, true}) {
        const QIcon icon = StatusItem::makeStatusBarImage(saysDark);
        for (std::size_t p = 0; p < std::size(panels); ++p) {
            for (std::size_t s = 0; s < std::size(sizes); ++s) {
                const QImage image = onPanel(icon, sizes[s], panels[p]);
                EXPECT_GE(shareStandingOut(image, panels[p]), kEnoughShare)
                    << panels[p].name().toStdString() << " at " << sizes[s] << (saysDark ? " said dark" : " said light");
                const QRect cell((saysDark ? 3 : 0) * 56 + int(p) * 56, int(s) * 56, 56, 56);
                sheetPainter.fillRect(cell, panels[p]);
                sheetPainter.drawImage(cell.topLeft() + QPoint(4, 4), image);
            }
        }
    }
    sheetPainter.end();
    if (const QString folder = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR"); !folder.isEmpty())
        sheet.save(QDir(folder).filePath(QStringLiteral("tray-icon-on-panels.png")));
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
    EXPECT_GE(bodyContrast(item.icon(), 22, light), kEnoughContrast);

    appearance.setPrefersDark(true);
    EXPECT_GE(bodyContrast(item.icon(), 22, dark), kEnoughContrast);

    appearance.setPrefersDark(false);
    EXPECT_GE(bodyContrast(item.icon(), 22, light), kEnoughContrast);
}
