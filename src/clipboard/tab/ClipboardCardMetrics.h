#pragma once

#include <QSize>

class QFont;

namespace quillet {

// The sizes of the clipboard tab's cards. Every card of the grid has the same size, so the
// grid can lay out a thousand of them without asking each one: in "grid" mode cards of at
// least 200 pixels share a row, separated by 8-pixel gaps inside 12-pixel margins; in
// "panels" mode each card spans the row. The height follows the preview font and lines.
class ClipboardCardMetrics final
{
public:
    ClipboardCardMetrics() = delete;

    static constexpr int kInset = 12;
    static constexpr int kSpacing = 8;
    static constexpr int kMinimumCardWidth = 200;
    // Everything of a card but its preview lines: the margins and the timestamp row.
    static constexpr int kChromeHeight = 28;
    static constexpr int kLineGap = 2;

    // The width the cards share: the grid's width less the two margins, at least 1.
    static int usableWidth(int gridWidth);
    // Cards per row: 1 in "panels" mode, and whenever a second card of 200 pixels does not fit.
    static int itemsPerRow(int gridWidth, bool panels);
    static QSize cardSize(int gridWidth, bool panels, int previewLines, int lineHeight);
    // The height of one preview line in the font: ascent, descent and leading, rounded up.
    static int lineHeight(const QFont &font);
    // The monospaced font of the previews at the pixel size of the settings.
    static QFont previewFont(double pixelSize);
};

} // namespace quillet
