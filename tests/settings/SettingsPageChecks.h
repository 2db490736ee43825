#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace quillet {
class SettingsWindow;
}

namespace quillet::test {

// Checks, page by page, that the shown settings window shows each page whole at its size: no
// scroll bar, no control and no wrapped text cut off. With QUILLET_SCREENSHOT_DIR set, it keeps
// a picture of the screen with each page, "settings-<page><label>.png", for looking at.
void expectEveryPageWhole(SettingsWindow &window, const QString &label, const std::function<QImage()> &screenshot);

// Checks, page by page, that in a window narrower than its whole size (a narrow tile, a window
// made smaller by hand) each page shows at the window's width and only scrolls up and down: no
// sideways scroll bar, no control beyond the page's right edge, none narrower than its text
// and no wrapped text cut off. Pictures as above, "settings-<page><label>.png".
void expectEveryPageFitsTheWidth(SettingsWindow &window, const QString &label, const std::function<QImage()> &screenshot);

} // namespace quillet::test
