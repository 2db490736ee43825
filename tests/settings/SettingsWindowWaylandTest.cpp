// The settings window on a headless Wayland desktop (sway, through scripts/sway-test-session.sh),
// floating at the size it opens at, as desktops that do not tile windows show it, with the
// texts of a Wayland session.
#include "settings/SettingsWindow.h"

#include "SettingsPageChecks.h"
#include "fakes/SettingsWithFakes.h"
#include "platform/scheduling/Clock.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace quillet;

namespace {

class SettingsWindowWaylandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "runs under scripts/sway-test-session.sh";
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("wayland"));
        // A tiling desktop would give the window the whole screen.
        QProcess swaymsg;
        swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("for_window [title=\"%1\"] floating enable")
                                                      .arg(QStringLiteral("Quillet settings"))});
        ASSERT_TRUE(test::waitForFinished(swaymsg));
        ASSERT_EQ(swaymsg.exitCode(), 0) << swaymsg.readAllStandardError().toStdString();
    }

    void makeWindow()
    {
        const SettingsServices services{fake.store,
                                        Clock::system(),
                                        [] { return false; },
                                        [] { return SyncServiceState{}; },
                                        {},
                                        {},
                                        {},
                                        {},
                                        [] { return false; },
                                        [this] { return clipboardSeesEveryCopy; }};
        window = std::make_unique<SettingsWindow>(services);
    }

    // The screen as the compositor shows it, where grim is installed; else the window alone.
    QImage screenshot() const
    {
        if (const QString grim = QStandardPaths::findExecutable(QStringLiteral("grim")); !grim.isEmpty()) {
            const QString file = pictures.filePath(QStringLiteral("screen.png"));
            QProcess process;
            process.start(grim, {file});
            if (test::waitForFinished(process) && process.exitCode() == 0)
                return QImage(file);
        }
        return window->grab().toImage();
    }

    test::SettingsWithFakes fake;
    bool clipboardSeesEveryCopy = true;
    std::unique_ptr<SettingsWindow> window;
    QTemporaryDir pictures;
};

} // namespace

// sway lets Quillet read every copy; GNOME's mutter does not, and the Clipboard page says so.
TEST_F(SettingsWindowWaylandTest, EveryPageShowsWholeAtTheSizeTheWindowOpensAt)
{
    for (const bool seesEveryCopy : {true, false}) {
        SCOPED_TRACE(seesEveryCopy ? "every copy" : "copies made in Quillet only");
        clipboardSeesEveryCopy = seesEveryCopy;
        makeWindow();
        const QSize opening = window->size();
        EXPECT_EQ(opening, window->minimumSize().expandedTo(QSize(SettingsWindow::kWidth, SettingsWindow::kHeight)));
        window->present();
        ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        EXPECT_TRUE(test::waitUntil([&] { return window->size() == opening; }))
            << "shown at " << window->width() << " x " << window->height();
        test::expectEveryPageWhole(*window, seesEveryCopy ? QStringLiteral("-sway") : QStringLiteral("-sway-focused-copies-only"),
                                   [this] { return screenshot(); });
        window.reset();
    }
}
