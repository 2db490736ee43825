// Alerts and file panels under a window manager: they belong to the editor window, so the
// window manager keeps them above it and the taskbar lists no entry of their own.
#include "platform/desktop/DialogAlerts.h"

#include "platform/x11/X11Properties.h"
#include "support/X11WindowManager.h"
#include "support/TestSupport.h"
#include "support/X11TestFixture.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace quillet;

namespace {

struct ShownDialog
{
    xcb_window_t transientFor = XCB_WINDOW_NONE;
    bool skipsTaskbar = false;
};

class DialogAlertsX11Test : public test::X11TestFixture
{
protected:
    void SetUp() override
    {
        X11TestFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(windowManager.start()) << "metacity did not start";
        editor.setWindowTitle(QStringLiteral("editor"));
        editor.resize(500, 600);
        editor.show();
        ASSERT_TRUE(test::waitUntil([&] { return isManaged(editor.winId()); })) << "the editor window is not managed";
    }

    // Metacity has taken the window in: it has put it on a desktop.
    bool isManaged(WId window) const
    {
        const X11Properties::Reply desktop =
            X11Properties::read(user.connection(), static_cast<xcb_window_t>(window), user.atom("_NET_WM_DESKTOP"),
                                XCB_ATOM_CARDINAL, 1);
        return desktop && xcb_get_property_value_length(desktop.get()) == 4;
    }

    // Runs the dialog and reads what the window manager made of it once it has taken it in;
    // then dismisses it.
    ShownDialog whileShown(const std::function<void()> &run)
    {
        ShownDialog shown;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || !dialog->isVisible() || !isManaged(dialog->winId()))
                return;
            poll.stop();
            const auto window = static_cast<xcb_window_t>(dialog->winId());
            shown.transientFor = test::X11WindowManager::transientFor(user.connection(), window);
            const std::vector<xcb_atom_t> state = test::X11WindowManager::netWmState(user.connection(), window);
            shown.skipsTaskbar =
                std::find(state.cbegin(), state.cend(), user.atom("_NET_WM_STATE_SKIP_TASKBAR")) != state.cend();
            seen = true;
            if (auto *modal = qobject_cast<QDialog *>(dialog))
                modal->reject();
        });
        // Dismisses the dialog in any case, so a failing check cannot hang the test.
        QTimer::singleShot(std::chrono::seconds(10), &poll, [&] {
            poll.stop();
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                modal->reject();
        });
        poll.start(20);
        run();
        EXPECT_TRUE(seen) << "the dialog was never managed";
        return shown;
    }

    test::X11WindowManager windowManager{user};
    QWidget editor;
    DialogAlerts alerts{[this] { return &editor; }};
};

struct Case
{
    const char *name;
    std::function<void(Alerts &)> run;
};

const Case kDialogs[] = {
    {"alert",
     [](Alerts &alerts) {
         Alerts::Alert alert;
         alert.messageText = QStringLiteral("\"a.txt\" has been modified externally.");
         alert.buttonTitles = {QStringLiteral("Reload"), QStringLiteral("Keep my changes")};
         alerts.runModal(alert);
     }},
    {"save panel", [](Alerts &alerts) { alerts.runSavePanel({QStringLiteral("notes.txt"), {}, true}); }},
    {"open panel", [](Alerts &alerts) { alerts.runOpenPanel({}); }},
};

} // namespace

TEST_F(DialogAlertsX11Test, DialogsBelongToTheEditorWindowAndHaveNoTaskbarEntry)
{
    for (const Case &dialog : kDialogs) {
        const ShownDialog shown = whileShown([&] { dialog.run(alerts); });
        EXPECT_EQ(shown.transientFor, static_cast<xcb_window_t>(editor.winId())) << dialog.name;
        EXPECT_TRUE(shown.skipsTaskbar) << dialog.name;
    }
}

TEST_F(DialogAlertsX11Test, WithTheEditorWindowHiddenAnAlertStandsAlone)
{
    editor.hide();
    const ShownDialog shown = whileShown([&] { kDialogs[0].run(alerts); });
    EXPECT_NE(shown.transientFor, static_cast<xcb_window_t>(editor.winId()));
    EXPECT_FALSE(shown.skipsTaskbar);
}
