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

} // namespace quillet::test
