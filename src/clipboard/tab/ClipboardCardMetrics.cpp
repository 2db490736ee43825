/*
 * Turns a grid width, a mode and a font into the one size shared by all cards, using whole pixels.
 * The usable width decides the cards per row, and both decide the card's width.
 */
#include "clipboard/tab/ClipboardCardMetrics.h"

#include "editor/theme/EditorFonts.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace quillet {

int ClipboardCardMetrics::usableWidth(int gridWidth)
{
    // A pane squeezed narrower than its margins still gets cards of a real size.
    return std::max(1, gridWidth - 2 * kInset);
}

int ClipboardCardMetrics::itemsPerRow(int gridWidth, bool panels)
{
    if (panels)
        return 1;
    const int width = usableWidth(gridWidth);
    // A row of n cards has n - 1 gaps, so one gap is added to both sides of the division: a grid
    // of 640 gives (616 + 8) / 208 = 3.
    return std::max(1, (width + kSpacing) / (kMinimumCardWidth + kSpacing));
}

QSize ClipboardCardMetrics::cardSize(int gridWidth, bool panels, int previewLines, int lineHeight)
{
    const int width = usableWidth(gridWidth);
    const int perRow = itemsPerRow(gridWidth, panels);
    // The division rounds down, so a few pixels may stay free.
    const int cardWidth = std::max(1, (width - (perRow - 1) * kSpacing) / perRow);
    const int height = std::max(1, previewLines) * (std::max(1, lineHeight) + kLineGap) + kChromeHeight;
    return {cardWidth, height};
}

int ClipboardCardMetrics::lineHeight(const QFont &font)
{
    const QFontMetricsF metrics(font);
    return static_cast<int>(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()));
}

QFont ClipboardCardMetrics::previewFont(double pixelSize)
{
    return monospacedSystemFont(std::max(1, static_cast<int>(std::lround(pixelSize))));
}

} // namespace quillet
