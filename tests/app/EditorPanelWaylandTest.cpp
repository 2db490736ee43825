// The editor window in a headless Wayland desktop (sway, through scripts/sway-test-session.sh),
// floating, as desktops that do not tile windows show it, on an output shorter than the
// window's default size.
#include "app/EditorPanel.h"

#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/ManualScheduler.h"
#include "support/SwayTree.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace quillet;

namespace {

class EditorPanelWaylandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "runs under scripts/sway-test-session.sh";
        ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("wayland"));
        // A tiling desktop would give the window the whole output.
        ASSERT_EQ(test::swaymsg(QStringLiteral("for_window [title=\".*\"] floating enable")), QString());
    }

    void TearDown() override
    {
        // The output as the session started it, for the tests after.
        ASSERT_EQ(test::swaymsg(QStringLiteral("output HEADLESS-1 resolution 1024x768")), QString());
    }

    // The window's container as sway has it, by the process's id.
    static std::optional<QJsonObject> windowNode(const QJsonObject &node)
    {
        if (node.value(QStringLiteral("pid")).toInteger() == QCoreApplication::applicationPid())
            return node;
        for (const char *children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
                if (auto found = windowNode(child.toObject()))
                    return found;
            }
        }
        return std::nullopt;
    }

    MemoryUserDefaults defaults;
    ManualScheduler scheduler;
};

} // namespace

// On a 1278 x 533 output the window of 500 x 600 had its title bar above the output's top. It
// opens whole on the output with its title bar, as does a frame saved on a larger screen. The
// sizes are Qt's pixels (at a font DPI of 144, the compositor's output is 1.5 times as large).
TEST_F(EditorPanelWaylandTest, OnAShortOutputTheWindowOpensWholeWithItsTitleBar)
{
    ASSERT_TRUE(test::resizeOutput(QSize(1278, 533)));
    const struct
    {
        const char *name;
        std::optional<QRect> saved;
    } cases[] = {
        {"at its default size", std::nullopt},
        {"with a frame saved on a larger screen", QRect(100, 80, 900, 1000)},
    };
    for (const auto &c : cases) {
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
        QRect frame;
        QRect output;
        QByteArray shown;
        ASSERT_TRUE(test::waitUntil([&] {
            const QJsonObject tree = test::swayTree();
            const std::optional<QJsonObject> node = windowNode(tree);
            if (!node)
                return false;
            shown = QJsonDocument(*node).toJson(QJsonDocument::Compact);
            frame = test::swayFrame(*node);
            output = test::swayOutput(tree);
            // Once sway has the window at the size Qt has it (the two may round differently).
            return output.isValid() && std::abs(test::swayRect(*node, "window_rect").height() - test::compositorPixels(panel.height())) <= 1;
        })) << "the window is " << panel.height() << " high: " << shown.toStdString();
        // Whole on the output with the title bar; sway 1.7 has been seen to set a floating window
        // a few pixels above the output's top even where it fits.
        EXPECT_LE(frame.height(), output.height()) << shown.toStdString();
        EXPECT_LE(frame.width(), output.width()) << shown.toStdString();
        EXPECT_GE(panel.width(), EditorPanel::kMinimumSize.width());
        EXPECT_GE(panel.height(), EditorPanel::kMinimumSize.height());
    }
}
