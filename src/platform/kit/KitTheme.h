#pragma once

#include <QColor>

class QPalette;

namespace quillet {

// The colours of the tab bars and dividers. An invalid colour follows the widget palette
// (the text colour: black or white, whichever reads on the bar background).
struct KitTheme
{
    // The strip behind the tabs.
    QColor barBackground;
    // The selected tab, which joins the content below it: usually the content's background.
    QColor activeTabBackground;
    // The lines between tabs, under the bar and between split panes.
    QColor separator;
    // Tab titles, the dirty dot, the close cross and the pin mark.
    QColor text;
    // The line over the selected tab of the focused pane.
    QColor accent;

    // The same theme with every colour filled in from the palette where it is invalid.
    KitTheme resolved(const QPalette &palette) const;
};

} // namespace quillet
