/*
 * Recolours an icon's pictures by painting over them through their own alpha, and gathers such
 * pictures into a new icon.
 */
#include "platform/desktop/TintedIcon.h"

#include <QPainter>

namespace quillet {

QPixmap TintedIcon::pixmap(const QIcon &shape, int size, const QColor &colour)
{
    QPixmap pixmap = shape.pixmap(size, size);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    // SourceIn scales the fill by the alpha already there, so transparent pixels stay transparent
    // and soft edges stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

QIcon TintedIcon::icon(const QIcon &shape, const QColor &colour, std::initializer_list<int> sizes)
{
    QColor disabled = colour;
    disabled.setAlphaF(colour.alphaF() * 0.4f);
    QIcon icon;
    for (const int size : sizes) {
        icon.addPixmap(pixmap(shape, size, colour), QIcon::Normal);
        icon.addPixmap(pixmap(shape, size, disabled), QIcon::Disabled);
    }
    return icon;
}

} // namespace quillet
