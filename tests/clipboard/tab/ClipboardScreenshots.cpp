// Pictures of the clipboard tab in light and dark over a small everyday history, for looking at
// the cards:
//   clipboard_screenshots OUTPUT_FOLDER
#include "app/WindowAppearance.h"
#include "clipboard/tab/ClipboardTabView.h"
#include "editor/theme/EditorTheme.h"
#include "fakes/ClipboardViewHarness.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

using namespace quillet;

namespace {

// Renders the clipboard tab once in the light theme and once in the dark one over the same small
// history, and saves each as a PNG. The history holds a painted landscape, encoded in memory so
// that no picture file is needed, and seven texts chosen for variety: a link, commands, code,
// accented and Japanese letters, and markup that should show as plain text. The picture's bytes go
// into the images folder before the entry naming them is added, and both views are then made from
// that one harness.
QByteArray screenshotPng()
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1000);
    sky.setColorAt(0, QColor(0x3a, 0x7b, 0xd5));
    sky.setColorAt(1, QColor(0xf4, 0xc2, 0x7a));
    painter.fillRect(image.rect(), sky);
    painter.fillRect(QRect(0, 700, 1600, 300), QColor(0x2f, 0x5d, 0x3a));
    // The painter has to let go of the image before it is encoded below.
    painter.end();
    QByteArray png;
    // The buffer writes straight into png, so the array is complete once save returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without an argument the pictures land in the current folder.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    test::ClipboardViewHarness harness;
    const ClipboardEntry picture = test::ClipboardHarness::image(800000000.0 - 40);
    test::writeFile(harness.h.imagesFolder() + u'/' + *picture.imageFileName, screenshotPng());
    harness.store->addEntry(picture);
    harness.addTexts({QStringLiteral("https://packages.debian.org/bookworm/qt6-base-dev"),
                      QStringLiteral("git rebase -i HEAD~3"),
                      QStringLiteral("Meeting moved to Thursday 14:30, room 2.07.\nBring the printed agenda and the "
                                     "budget figures for Q1."),
                      QStringLiteral("for (const auto &entry : entries) {\n    if (entry.isImage())\n        continue;\n"
                                     "    total += entry.text->size();\n}"),
                      QStringLiteral("Grüße aus Köln — café, naïve, 東京"),
                      QStringLiteral("ssh -p 2222 deploy@staging.example.org"),
                      QStringLiteral("<b>Not bold</b> &amp; not a link: <a href=\"x\">x</a>")});
    for (const bool dark : {false, true}) {
        // A new tab for each pass, so the dark picture carries over no state from the light one.
        ClipboardTabView tab(harness.makeView().release());
        const EditorTheme &theme = dark ? EditorTheme::dark() : EditorTheme::light();
        tab.setPalette(WindowAppearance::palette(theme));
        tab.setTheme(theme);
        tab.resize(900, 620);
        tab.show();
        // Twenty rounds of 20 ms give the shown tab about 400 ms of event handling, so that layout
        // and work queued by showing it can finish before the grab.
        for (int pass = 0; pass < 20; ++pass) {
            QApplication::processEvents();
            test::processEventsFor(std::chrono::milliseconds(20));
        }
        tab.grab().save(QDir(folder).filePath(QStringLiteral("clipboard-%1.png").arg(dark ? "dark" : "light")));
    }
    return 0;
}
