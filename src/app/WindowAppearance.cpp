/*
 * Turns an editor theme's background, foreground and dark flag into the colours of the whole
 * window. palette takes its window colour from windowBackground, so the two cannot disagree, and
 * every other neutral shade is mixed from that colour and the theme's text. Nothing is stored, so
 * each call depends on the theme alone.
 */
#include "app/WindowAppearance.h"

#include "editor/theme/EditorTheme.h"

namespace quillet {

namespace {

// Mixes channel by channel in RGB and keeps the alpha of `from`. With a fraction of 0.06, a
// channel at 0.10 goes toward white to 0.10 + 0.90 * 0.06 = 0.154.
QColor blend(const QColor &from, const QColor &toward, double fraction)
{
    const QColor a = from.toRgb();
    const QColor b = toward.toRgb();
    const auto mix = [fraction](float x, float y) { return x + (y - x) * float(fraction); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            a.alphaF());
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QColor WindowAppearance::windowBackground(const EditorTheme &theme)
{
    if (!theme.background.isValid())
        return theme.background;
    return blend(theme.background, theme.isDark ? QColor(Qt::white) : QColor(Qt::black), kBackgroundBlendFraction);
}

QPalette WindowAppearance::palette(const EditorTheme &theme)
{
    const QColor window = windowBackground(theme);
    const QColor base = theme.background.isValid() ? theme.background : window;
    const QColor text = theme.foreground;
    // An invalid colour gives Qt's default palette, not a half-themed one.
    if (!window.isValid() || !text.isValid())
        return QPalette();
    // Bevels, shadows and the roles set below all derived from the window colour, so nothing is
    // left over from the application's palette of the other look.
    QPalette palette(window);
    const QColor mid = blend(window, text, 0.3);
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        palette.setColor(role, window);
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::AlternateBase})
        palette.setColor(role, base);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Mid, mid);
    palette.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, theme.isDark ? QColor(0x5a, 0xa9, 0xff) : QColor(0x1a, 0x5f, 0xb4));
    palette.setColor(QPalette::PlaceholderText, withAlpha(text, 0.5));
    // Has to follow the loop that sets these roles for all groups, which would overwrite the
    // disabled colours.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, withAlpha(text, 0.4));
    return palette;
}

} // namespace quillet
