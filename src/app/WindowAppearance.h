#pragma once

#include <QColor>
#include <QPalette>

namespace quillet {

struct EditorTheme;

// The editor window's colours follow the editor theme. The window background is a shade away
// from the editor's own: 6 % of white mixed in for a dark theme, 6 % of black for a light one.
class WindowAppearance final
{
public:
    WindowAppearance() = delete;

    static constexpr double kBackgroundBlendFraction = 0.06;

    // The theme's background blended toward white (dark) or black (light); the background
    // unchanged when it is not a valid colour.
    static QColor windowBackground(const EditorTheme &theme);
    // The window's palette for the theme: dark or light throughout, with that background.
    static QPalette palette(const EditorTheme &theme);
};

} // namespace quillet
