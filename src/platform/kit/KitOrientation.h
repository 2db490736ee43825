#pragma once

#include <QString>

namespace quillet {

// How the two sides of a split are placed.
enum class KitOrientation {
    Horizontal, // side by side: the second side to the right of the first
    Vertical,   // stacked: the second side below the first
};

// "horizontal" or "vertical", the names the session layout stores.
inline QString kitOrientationName(KitOrientation orientation)
{
    return orientation == KitOrientation::Vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
}

} // namespace quillet
