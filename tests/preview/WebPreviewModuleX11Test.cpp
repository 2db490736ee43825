// The web preview module on a real display, in a program that does not link the web engine:
// the engine loads with the first preview view and the view draws its page; a module that
// cannot be loaded leaves a view that says why.
#include "editor/theme/EditorTheme.h"
#include "preview/PreviewMessageView.h"
#include "preview/WebPreviewModule.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace quillet;

namespace {

using namespace std::chrono_literals;

bool webEngineLoaded()
{
    return test::readFile(QStringLiteral("/proc/self/maps")).contains("libQt6WebEngineCore");
}

TEST(WebPreviewModule, TheFirstViewLoadsTheWebEngineAndDrawsItsPage)
{
    ASSERT_FALSE(webEngineLoaded()) << "the program must start without the web engine";
    WebPreviewModule module({QStringLiteral(QUILLET_WEBPREVIEW_DIR)});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.setGeometry(40, 40, 480, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    MarkdownPreviewView *view = module.makeView();
    ASSERT_EQ(qobject_cast<PreviewMessageView *>(view), nullptr) << qPrintable(static_cast<PreviewMessageView *>(view)->message());
    EXPECT_TRUE(webEngineLoaded());
    layout->addWidget(view);
    EditorTheme theme = EditorTheme::dark();
    const QColor green(0x20, 0xc0, 0x40);
    view->showPage(QStringLiteral("<!doctype html><body style=\"background: %1; margin: 0\"><h1>Drawn</h1></body>")
                       .arg(green.name()),
                   std::nullopt, theme);

    // What the screen shows in the middle of the view, where the heading does not reach.
    const auto middle = [&] {
        const QPoint at = view->mapToGlobal(QPoint(view->width() / 2, view->height() * 3 / 4));
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
    };
    EXPECT_TRUE(test::waitUntil([&] { return middle() == green; }, 30s)) << qPrintable(middle().name());
    // A second view shares the loaded engine.
    std::unique_ptr<MarkdownPreviewView> second(module.makeView());
    EXPECT_EQ(qobject_cast<PreviewMessageView *>(second.get()), nullptr);
}

TEST(WebPreviewModule, AModuleThatCannotBeLoadedLeavesAViewThatSaysWhy)
{
    QTemporaryDir empty;
    QTemporaryDir broken;
    test::writeFile(broken.filePath(QString::fromLatin1(WebPreviewModule::kFileName)), "not a library");
    const struct
    {
        const char *name;
        QString folder;
        QString mentions;
    } cases[] = {
        {"missing", empty.path(), QString::fromLatin1(WebPreviewModule::kFileName)},
        {"not a library", broken.path(), broken.filePath(QString::fromLatin1(WebPreviewModule::kFileName))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WebPreviewModule module({c.folder});
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::unique_ptr<MarkdownPreviewView> view(module.makeView());
            auto *message = qobject_cast<PreviewMessageView *>(view.get());
            ASSERT_NE(message, nullptr);
            EXPECT_TRUE(message->message().contains(QStringLiteral("preview is not available"))) << qPrintable(message->message());
            EXPECT_TRUE(message->message().contains(c.mentions)) << qPrintable(message->message());
            view->showPage(QStringLiteral("<p>page</p>"), std::nullopt, EditorTheme::light());
        }
    }
}

} // namespace
