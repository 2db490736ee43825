// The settings window on a headless Wayland desktop (sway, through scripts/sway-test-session.sh),
// floating at the size it opens at, as desktops that do not tile windows show it, and tiled
// narrower than that, with the texts of a Wayland session.
#include "settings/SettingsWindow.h"

#include "SettingsPageChecks.h"
#include "fakes/SettingsWithFakes.h"
#include "platform/scheduling/Clock.h"
#include "support/SwayTree.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace quillet;

namespace {

// Beyond a window's size, what an output has for its title bar and borders.
constexpr int kOutputRoom = 200;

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

    void TearDown() override
    {
        window.reset();
        // The output as the session started it, for the tests after.
        ASSERT_EQ(test::swaymsg(QStringLiteral("output HEADLESS-1 resolution 1024x768")), QString());
    }


    static std::optional<QJsonObject> swayNode(const QJsonObject &node, const QString &title)
    {
        if (node.value(QStringLiteral("name")).toString() == title && node.contains(QStringLiteral("pid")))
            return node;
        for (const char *children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
                if (auto found = swayNode(child.toObject(), title))
                    return found;
            }
        }
        return std::nullopt;
    }
    std::optional<QJsonObject> settingsNode() const { return swayNode(test::swayTree(), window->windowTitle()); }

    void keepPicture(const QString &name) const
    {
        if (const QByteArray folder = qgetenv("QUILLET_SCREENSHOT_DIR"); !folder.isEmpty())
            screenshot().save(QString::fromLocal8Bit(folder) + u'/' + name);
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
        EXPECT_EQ(opening, window->wholeSize());
        EXPECT_EQ(opening, opening.expandedTo(QSize(SettingsWindow::kWidth, SettingsWindow::kHeight)));
        // Room for the whole window with its title bar, whatever the font and its DPI make of it.
        ASSERT_TRUE(test::resizeOutput(QSize(1024, 768).expandedTo(opening + QSize(kOutputRoom, kOutputRoom))));
        window->present();
        ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        EXPECT_TRUE(test::waitUntil([&] { return window->size() == opening; }))
            << "shown at " << window->width() << " x " << window->height();
        test::expectEveryPageWhole(*window, seesEveryCopy ? QStringLiteral("-sway") : QStringLiteral("-sway-focused-copies-only"),
                                   [this] { return screenshot(); });
        window.reset();
    }
}

// The window as the middle of three tiles of a short output (533 px high), as a tiling desktop
// shows it, narrower than its whole size at every font: the sidebar gives way and each page
// shows at the tile's width, scrolling up and down only. The sizes are Qt's pixels (at a font
// DPI of 144, the compositor's tiles are 1.5 times as wide).
TEST_F(SettingsWindowWaylandTest, InANarrowTileEveryPageShowsAtTheTilesWidthAndScrollsOnlyUpAndDown)
{
    for (const int tileWidth : {426, 480, 540}) {
        SCOPED_TRACE(tileWidth);
        ASSERT_TRUE(test::resizeOutput(QSize(3 * tileWidth, 533)));
        QWidget left;
        QWidget right;
        for (QWidget *other : {&left, &right}) {
            other->setWindowTitle(other == &left ? QStringLiteral("Left") : QStringLiteral("Right"));
            other->show();
            ASSERT_TRUE(test::waitUntil([&] { return other->windowHandle() && other->windowHandle()->isExposed(); }));
        }
        ASSERT_EQ(test::swaymsg(QStringLiteral("[title=\"^Left$\"] focus")), QString());
        makeWindow();
        window->present();
        ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        std::optional<QJsonObject> floating;
        ASSERT_TRUE(test::waitUntil([&] { return (floating = settingsNode()).has_value(); }));
        // Tiled, without a border of its own: the window is as wide as its tile.
        const qint64 id = floating->value(QStringLiteral("id")).toInteger();
        ASSERT_EQ(test::swaymsg(QStringLiteral("[con_id=%1] floating disable, border none").arg(id)), QString());
        ASSERT_TRUE(test::waitUntil([&] {
            const std::optional<QJsonObject> node = settingsNode();
            return node && test::swayRect(*node).width() == test::compositorPixels(tileWidth) && window->width() == tileWidth;
        })) << "the window is " << window->width() << " wide, not in a tile of " << tileWidth;
        ASSERT_LT(window->width(), window->wholeSize().width()) << "the pages need no more than the tile: nothing to check";
        test::expectEveryPageFitsTheWidth(*window, QStringLiteral("-sway-%1").arg(tileWidth), [this] { return screenshot(); });
        if (HasFatalFailure())
            return;
        window.reset();
    }
}

// A floating window on a short output (533 px, or as high as the window would be where its pages
// need less) opens no taller than the output has room for, its title bar on the screen, and the
// page scrolls.
TEST_F(SettingsWindowWaylandTest, OnAShortOutputTheFloatingWindowFitsWithItsTitleBar)
{
    makeWindow();
    ASSERT_TRUE(test::resizeOutput(QSize(1024, qMin(533, window->wholeSize().height()))));
    window->present();
    const QSize placed = window->size();
    ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    QRect frame;
    QRect output;
    QByteArray shown;
    ASSERT_TRUE(test::waitUntil([&] {
        const QJsonObject tree = test::swayTree();
        const std::optional<QJsonObject> node = swayNode(tree, window->windowTitle());
        if (!node)
            return false;
        shown = QJsonDocument(*node).toJson(QJsonDocument::Compact);
        frame = test::swayFrame(*node);
        output = test::swayOutput(tree);
        const int titleBar = test::swayRect(*node, "deco_rect").height();
        return output.isValid() && test::swayRect(*node).height() > 0
               && test::compositorPixels(window->height()) + titleBar <= output.height();
    })) << "the window is " << window->height() << " high on an output of " << output.height();
    // Whole on the output with the title bar, where sway puts it: sway 1.7 has been seen to set a
    // floating window a few pixels above the output's top even when it fits.
    EXPECT_LE(frame.height(), output.height()) << "taller than the output: " << shown.toStdString() << "; placed at "
                                               << placed.width() << " x " << placed.height();
    // A page taller than the window scrolls rather than being squeezed.
    auto *detail = window->findChild<QScrollArea *>();
    ASSERT_TRUE(detail);
    for (const SettingsTabInfo &info : SettingsTabs::all()) {
        window->selectTab(info.tab);
        QWidget *page = window->page();
        const auto laidOut = [&] {
            QCoreApplication::processEvents();
            return page->height() >= page->heightForWidth(page->width()) && page->width() >= detail->viewport()->width();
        };
        EXPECT_TRUE(test::waitUntil(laidOut)) << info.rawValue << " is squeezed: " << page->height() << " of "
                                              << page->heightForWidth(page->width());
        if (page->height() > detail->viewport()->height()) {
            EXPECT_TRUE(detail->verticalScrollBar()->isVisible()) << info.rawValue;
        }
        keepPicture(QStringLiteral("settings-%1-sway-short-output.png").arg(QString::fromLatin1(info.rawValue)));
    }
}
