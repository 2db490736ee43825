#pragma once

#include <QFont>
#include <QFontDatabase>

namespace quillet {

// The desktop's fixed-pitch font at a size in pixels, regular weight: the default of the
// editor's code font and of the line numbers.
inline QFont monospacedSystemFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace quillet
