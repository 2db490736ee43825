#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <initializer_list>

namespace quillet {

// Symbol pictures drawn in one colour: only the shape (the alpha) of the source icon is kept, so
// a theme's black glyph reads on a dark background once drawn in the palette's text colour.
class TintedIcon final
{
public:
    TintedIcon() = delete;

    // The icon's picture at size by size, every pixel in colour with the picture's own alpha.
    static QPixmap pixmap(const QIcon &shape, int size, const QColor &colour);
    // The icon drawn in colour at each of the sizes, normal and disabled (at 40 % opacity).
    static QIcon icon(const QIcon &shape, const QColor &colour, std::initializer_list<int> sizes = {16, 20, 24, 32});
};

} // namespace quillet
