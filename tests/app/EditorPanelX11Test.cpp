// The editor window on a short X screen (1278 x 533, as registered with the test), where it used
// to open taller than the screen, its title bar above the screen's top: on its own, placed where
// it asks to be (as KWin places it), and under a window manager that frames it (metacity).
#include "app/EditorPanel.h"

#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/ManualScheduler.h"
#include "support/TestSupport.h"
#include "support/X11TestFixture.h"
#include "support/X11WindowManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

using namespace quillet;

namespace {

class EditorPanelX11Test : public test::X11TestFixture
{
protected:
    test::X11WindowManager windowManager{user};
    MemoryUserDefaults defaults;
    ManualScheduler scheduler;
};

} // namespace

// The window, with the window manager's frame where there is one, lies within the screen, title
// bar included, at its default size and with frames saved on a larger screen. Where a font DPI
// above 96 leaves the screen less room than the window's least size (in Qt's pixels), its title
// bar still shows.
TEST_F(EditorPanelX11Test, OnAShortScreenTheWindowOpensWithinItWithItsTitleBar)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        const char *name;
        std::optional<QRect> saved;
    } frames[] = {
        {"at its default size", std::nullopt},
        {"with a frame saved on a larger screen", QRect(100, 80, 900, 1000)},
        {"with a frame saved above the screen's top", QRect(200, -300, 500, 450)},
    };
    for (const bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "under metacity" : "without a window manager");
        if (framed) {
            ASSERT_TRUE(windowManager.start()) << "metacity did not start";
        }
        for (const auto &c : frames) {
            SCOPED_TRACE(c.name);
            defaults.removeObject(QString::fromLatin1(EditorPanel::kFrameAutosaveName));
            if (c.saved) {
                EditorPanel earlier(defaults, scheduler);
                earlier.setGeometry(*c.saved);
                earlier.saveFrameNow();
            }
            EditorPanel panel(defaults, scheduler);
            panel.centreAndRestoreFrame();
            panel.show();
            ASSERT_TRUE(test::waitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
            // Once the window manager has framed it.
            if (framed) {
                ASSERT_TRUE(test::waitUntil([&] { return panel.frameGeometry().top() < panel.geometry().top(); }));
            }
            const QRect frame = panel.frameGeometry();
            const auto where = [&] {
                return QStringLiteral("frame %1,%2 %3 x %4 on %5 x %6")
                    .arg(frame.x())
                    .arg(frame.y())
                    .arg(frame.width())
                    .arg(frame.height())
                    .arg(available.width())
                    .arg(available.height())
                    .toStdString();
            };
            EXPECT_GE(frame.top(), available.top()) << where();
            EXPECT_GE(frame.left(), available.left()) << where();
            EXPECT_LE(frame.right(), available.right()) << where();
            if (available.height() >= frame.height() - panel.height() + EditorPanel::kMinimumSize.height()) {
                EXPECT_LE(frame.bottom(), available.bottom()) << where();
            }
        }
    }
}
