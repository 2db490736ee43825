// The clipboard tab on a real X server under a window manager (metacity), with another
// application in its own process in front before ours: the card shortcuts are typed through
// XTest as real key presses, and a paste must arrive in the other application's text field.
#include "clipboard/store/ClipboardStore.h"
#include "clipboard/tab/ClipboardContentView.h"
#include "fakes/ClipboardViewHarness.h"
#include "platform/desktop/FrontApplicationPaster.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/x11/X11ActiveWindowTracker.h"
#include "platform/x11/X11FrontApplicationPaster.h"
#include "support/TestSupport.h"
#include "support/X11TestFixture.h"
#include "support/X11WindowManager.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <X11/keysym.h>

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

using namespace std::chrono_literals;

class ClipboardPasteX11Test : public X11TestFixture, public ClipboardViewHarness
{
protected:
    void SetUp() override
    {
        X11TestFixture::SetUp();
        ASSERT_TRUE(windowManager.start());
        // The user works in another application first.
        ASSERT_TRUE(windowManager.typeIntoOtherApplication("draft "));
        tracker = std::make_unique<X11ActiveWindowTracker>(*display);
        paster = std::make_unique<X11FrontApplicationPaster>(*display, *tracker, Scheduler::main());
        ASSERT_TRUE(paster->canPaste()) << "the X server has no XTest";
        // The history writes the real clipboard, which the other application pastes from.
        systemStore = std::make_unique<ClipboardStore>(ClipboardStore::Dependencies{
            h.paths, h.scheduler, h.scheduler, h.defaults, h.notifications, h.cloudSync, h.keyValueStore,
            Pasteboard::general(), [] { return QStringLiteral("never"); }, nullptr});
        systemStore->addEntry(ClipboardHarness::text(QStringLiteral("second entry"), 800000000.0));
        systemStore->addEntry(ClipboardHarness::text(QStringLiteral("pasted entry"), 800000001.0));

        ClipboardContentView::Dependencies dependencies{*systemStore, settings, h.notifications, Scheduler::main(),
                                                        h.scheduler, alerts, *paster, [this] { window.hide(); }};
        view = new ClipboardContentView(dependencies);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        // The window's own Ctrl+digit shortcuts, as the editor has for its tabs.
        for (const int digit : {1, 3}) {
            auto *action = new QAction(&window);
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(digit)));
            action->setShortcutContext(Qt::WindowShortcut);
            QObject::connect(action, &QAction::triggered, &window, [this, digit] { windowShortcuts.append(digit); });
            window.addAction(action);
        }
        window.resize(600, 400);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return windowManager.managesWindowOf(std::uint32_t(::getpid())); }));
        processEventsFor(300ms);
        // The user clicks into the clipboard tab's search field, where it is now: the window
        // manager may still move the window it has just placed.
        ASSERT_TRUE(waitUntil([&] {
            if (QApplication::focusWidget() == view->searchField() && window.isActiveWindow())
                return true;
            user.click(*view->searchField(), view->searchField()->rect().center());
            processEventsFor(200ms);
            return false;
        })) << "the window did not take the keyboard";
    }

    X11WindowManager windowManager{user};
    std::unique_ptr<X11ActiveWindowTracker> tracker;
    std::unique_ptr<X11FrontApplicationPaster> paster;
    std::unique_ptr<ClipboardStore> systemStore;
    QWidget window;
    ClipboardContentView *view = nullptr;
    QList<int> windowShortcuts;
};

// One desktop session from start to end: a second window manager in the same process does not
// give the other application the keyboard again.
TEST_F(ClipboardPasteX11Test, CardShortcutsCopyAndPasteIntoTheApplicationInFrontBefore)
{
    // A digit without modifiers, and a space, are typed into the search field.
    user.tap(XK_1);
    user.tap(XK_space);
    user.sync();
    EXPECT_TRUE(waitUntil([&] { return view->searchField()->text() == QStringLiteral("1 "); }, 5s))
        << qPrintable(view->searchField()->text());
    view->searchField()->clear();

    // Ctrl+1 copies the first card, and the window's own Ctrl+1 does not run.
    user.typeCombination({XK_Control_L}, XK_1);
    ASSERT_TRUE(waitUntil([&] { return Pasteboard::general().text() == QStringLiteral("pasted entry"); }, 5s));
    processEventsFor(200ms);
    EXPECT_TRUE(windowShortcuts.isEmpty()) << "Ctrl+1 also ran the window's shortcut";
    EXPECT_TRUE(window.isVisible()) << "copying leaves the window where it is";

    // Only two cards: Ctrl+3 is the window's.
    user.typeCombination({XK_Control_L}, XK_3);
    ASSERT_TRUE(waitUntil([&] { return !windowShortcuts.isEmpty(); }, 5s));
    EXPECT_EQ(windowShortcuts, QList<int>({3}));
    // With Shift it is not a card's shortcut either.
    user.typeCombination({XK_Shift_L, XK_Control_L}, XK_2);
    processEventsFor(300ms);
    EXPECT_EQ(Pasteboard::general().text(), QStringLiteral("pasted entry"));
    EXPECT_TRUE(view->searchField()->text().isEmpty());

    // Alt+1 pastes into the other application. The user still holds Alt when the paste is
    // typed: it must not arrive as Ctrl+Alt+V.
    user.press(XK_Alt_L);
    user.tap(XK_1);
    user.sync();
    EXPECT_TRUE(windowManager.otherApplicationReads("draft pasted entry")) << "the paste did not arrive";
    user.release(XK_Alt_L);
    user.sync();
    EXPECT_FALSE(window.isVisible()) << "pasting hides our window";
    EXPECT_TRUE(alerts.alerts.isEmpty());
    EXPECT_EQ(windowShortcuts, QList<int>({3}));
}

// On a busy machine the window manager hands the keyboard back late: the paste waits for it
// rather than typing into whatever window has the keyboard meanwhile.
TEST_F(ClipboardPasteX11Test, APasteWaitsForAWindowManagerSlowToHandTheKeyboardBack)
{
    windowManager.pause();
    user.typeCombination({XK_Alt_L}, XK_1);
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5s)) << "the paste did not start";
    // Well past the moment the keys are typed when the keyboard is back at once.
    processEventsFor(std::chrono::duration_cast<std::chrono::milliseconds>(FrontApplicationPaster::kPasteDelay * 5));
    windowManager.resume();
    EXPECT_TRUE(windowManager.otherApplicationReads("draft pasted entry")) << "the paste did not arrive";
}

} // namespace
