#include "platform/kit/KitTheme.h"

#include <QPalette>

namespace quillet {

KitTheme KitTheme::resolved(const QPalette &palette) const
{
    KitTheme theme = *this;
    if (!theme.barBackground.isValid())
        theme.barBackground = palette.color(QPalette::Window);
    if (!theme.activeTabBackground.isValid())
        theme.activeTabBackground = palette.color(QPalette::Base);
    if (!theme.separator.isValid())
        theme.separator = palette.color(QPalette::Mid);
    if (!theme.text.isValid()) {
        // A bar coloured by the caller may be dark while the palette is light, or the reverse.
        theme.text = barBackground.isValid() ? (barBackground.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black))
                                             : palette.color(QPalette::WindowText);
    }
    if (!theme.accent.isValid())
        theme.accent = palette.color(QPalette::Highlight);
    return theme;
}

} // namespace quillet
