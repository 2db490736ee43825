// The shortcut recorder on a real X server under a window manager, with the hotkey manager
// over the real X11 layers and the keys typed through XTest by a second client.
#include "settings/SettingsWindow.h"

#include "SettingsPageChecks.h"
#include "app/HotkeyManager.h"
#include "fakes/SettingsWithFakes.h"
#include "platform/scheduling/Clock.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/x11/X11HotkeyBackend.h"
#include "platform/x11/X11ModifierTapMonitor.h"
#include "settings/ShortcutRecorderView.h"
#include "support/TestSupport.h"
#include "support/X11TestFixture.h"
#include "support/X11WindowManager.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace quillet;

namespace {

constexpr std::uint64_t kControlAlt = ShortcutKeys::kControl | ShortcutKeys::kOption;

class SettingsWindowX11Test : public test::X11TestFixture
{
protected:
    void SetUp() override
    {
        X11TestFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(windowManager.start()) << "metacity did not start";
        hotkeys = std::make_unique<X11HotkeyBackend>(*display);
        taps = std::make_unique<X11ModifierTapMonitor>(*display);
        manager = std::make_unique<HotkeyManager>(HotkeyManager::Dependencies{
            settings, fake.notifications, *hotkeys, *taps, Clock::system(), Scheduler::main()});
        // The window that the show/hide shortcut toggles.
        editor.setWindowTitle(QStringLiteral("editor"));
        editor.resize(300, 200);
        manager->setActions({[this] { editor.setVisible(!editor.isVisible()); }, {}});
        makeWindow();
        ASSERT_TRUE(recorder);
    }

    void makeWindow()
    {
        const SettingsServices services{
            settings,
            Clock::system(),
            [] { return true; },
            [] { return SyncServiceState{}; },
            [this](bool suspended) { manager->setSuspended(suspended); },
            [this](Setting keys) { return manager->binding(keys); },
            {},
            {},
            [this] { return tapsDetected; },
            [this] { return clipboardSeesEveryCopy; }};
        window = std::make_unique<SettingsWindow>(services);
        recorder = window->page()->findChild<ShortcutRecorderView *>(QStringLiteral("shortcut"));
    }

    // Every page of the window whole, on the screen of the X server.
    void expectEveryPageWhole(const QString &label);

    void showSettings()
    {
        window->present();
        ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    }

    // Clicks the record button as the user does.
    void startRecording()
    {
        QPushButton *button = recorder->recordButton();
        user.click(*button, button->rect().center());
        ASSERT_TRUE(test::waitUntil([&] { return recorder->isRecording(); })) << "the click did not start recording";
    }

    test::X11WindowManager windowManager{user};
    test::SettingsWithFakes fake;
    SettingsStore &settings = fake.store;
    std::unique_ptr<X11HotkeyBackend> hotkeys;
    std::unique_ptr<X11ModifierTapMonitor> taps;
    std::unique_ptr<HotkeyManager> manager;
    QWidget editor;
    std::unique_ptr<SettingsWindow> window;
    ShortcutRecorderView *recorder = nullptr;
    bool tapsDetected = true;
    bool clipboardSeesEveryCopy = true;
};

void SettingsWindowX11Test::expectEveryPageWhole(const QString &label)
{
    test::expectEveryPageWhole(*window, label, [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); });
}

} // namespace

// First of the file: metacity has been seen to leave a newly started application inactive
// once earlier tests' windows have come and gone on the same server.
TEST_F(SettingsWindowX11Test, RecordingEndsWhenTheUserTurnsToAnotherApplicationWhichThenGetsItsKeys)
{
    // The user has the other application open, clicks Record here, then picks the other
    // application in the taskbar and types into it.
    ASSERT_TRUE(windowManager.typeIntoOtherApplication("a"));
    showSettings();
    startRecording();
    ASSERT_TRUE(windowManager.typeIntoOtherApplication("hello")) << "the keys did not reach the other application";
    EXPECT_TRUE(test::waitUntil([&] { return !recorder->isRecording(); }, std::chrono::seconds(3)));
    EXPECT_FALSE(manager->isSuspended());
    EXPECT_EQ(settings.shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
}

TEST_F(SettingsWindowX11Test, RecordsANewShowHideShortcutFromRealKeysAndTheShortcutThenTogglesTheWindow)
{
    showSettings();
    ASSERT_TRUE(taps->isEnabled()) << "the default triple tap of the left Alt key listens";

    // While recording, the current shortcut does not fire: its three taps are recorded instead.
    startRecording();
    EXPECT_TRUE(manager->isSuspended());
    EXPECT_FALSE(taps->isEnabled());
    settings.setShortcut(QString());
    user.tap(XK_Alt_L);
    user.tap(XK_Alt_L);
    user.tap(XK_Alt_L);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->isRecording(); }));
    EXPECT_EQ(settings.shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    EXPECT_EQ(settings.shortcut(), QStringLiteral("\u2325\u2325\u2325 L"));
    EXPECT_FALSE(editor.isVisible());

    startRecording();
    user.typeCombination({XK_Control_L, XK_Alt_L}, XK_k);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->isRecording(); }));
    EXPECT_EQ(settings.shortcutKeys(), ShortcutKeys::combination(kControlAlt, 40));
    EXPECT_EQ(settings.shortcut(), QStringLiteral("\u2303\u2325K"));
    EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_FALSE(manager->isSuspended());
    EXPECT_TRUE(manager->isHotkeyRegistered());
    EXPECT_FALSE(taps->isEnabled()) << "no triple tap is set any more";
    EXPECT_FALSE(editor.isVisible()) << "recording the shortcut must not fire it";

    // The new shortcut now works from the keyboard.
    user.typeCombination({XK_Control_L, XK_Alt_L}, XK_k);
    ASSERT_TRUE(test::waitUntil([&] { return editor.isVisible(); }));
    user.typeCombination({XK_Control_L, XK_Alt_L}, XK_k);
    EXPECT_TRUE(test::waitUntil([&] { return !editor.isVisible(); }));
}

TEST_F(SettingsWindowX11Test, ACombinationThatAnotherProgramHoldsIsReportedAndTheOldShortcutStays)
{
    const xcb_keycode_t j = user.keycode(XK_j);
    ASSERT_TRUE(user.grabKey(j, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    showSettings();

    startRecording();
    user.typeCombination({XK_Control_L, XK_Alt_L}, XK_j);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->isRecording(); }));
    EXPECT_TRUE(recorder->showsProblem());
    EXPECT_TRUE(recorder->messageLabel()->text().contains(QStringLiteral("Ctrl+Alt+J")))
        << qPrintable(recorder->messageLabel()->text());
    EXPECT_EQ(settings.shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    EXPECT_EQ(settings.shortcut(), QStringLiteral("\u2325\u2325\u2325 L"));
    EXPECT_TRUE(taps->isEnabled()) << "the old triple tap listens again";
    user.ungrabKey(j, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
}

// Escape closes the window as it closes a dialog, from whichever control has the keyboard;
// while a shortcut is being recorded it only ends the recording.
TEST_F(SettingsWindowX11Test, EscapeClosesTheWindowFromAnyControlButFirstEndsARecording)
{
    showSettings();
    ASSERT_TRUE(test::waitUntil([&] { return window->isActiveWindow(); })) << "the window did not become active";
    startRecording();
    user.tap(XK_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !recorder->isRecording(); }));
    EXPECT_EQ(settings.shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible()) << "the Escape that ends a recording closes nothing";

    // The switches of General, the number fields of Editor, the lists of Clipboard, the sidebar.
    const std::pair<SettingsTab, const char *> controls[] = {{SettingsTab::general, "QCheckBox"},
                                                             {SettingsTab::editor, "QDoubleSpinBox"},
                                                             {SettingsTab::clipboard, "QComboBox"},
                                                             {SettingsTab::appearance, "QListWidget"}};
    for (const auto &[tab, kind] : controls) {
        SCOPED_TRACE(kind);
        showSettings();
        // Shown again without a click of the user's, it may stay behind: the user clicks into it.
        window->selectTab(tab);
        user.click(*window, QPoint(window->width() - 8, window->height() - 8));
        ASSERT_TRUE(test::waitUntil([&] { return window->isActiveWindow(); })) << "the window did not become active";
        QWidget *control = nullptr;
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (child->inherits(kind) && child->isVisibleTo(window.get()) && child->focusPolicy() != Qt::NoFocus) {
                control = child;
                break;
            }
        }
        ASSERT_TRUE(control);
        control->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return control->hasFocus(); }));
        user.tap(XK_Escape);
        EXPECT_TRUE(test::waitUntil([&] { return !window->isVisible(); }));
        // Qt takes a window that lost the keyboard as inactive only a moment later; one shown
        // again before that is active at the window manager, but not to Qt.
        EXPECT_TRUE(test::waitUntil([&] { return !QGuiApplication::focusWindow(); }));
    }
}

// At the desktop's default font (DejaVu Sans at Qt's size), in a window manager's frame.
TEST_F(SettingsWindowX11Test, OpensCentredOverTheEditorResizableAndShowsEveryPageWholeAtItsWholeSize)
{
    editor.resize(900, 640);
    editor.move(60, 40);
    editor.show();
    ASSERT_TRUE(test::waitUntil([&] { return editor.windowHandle() && editor.windowHandle()->isExposed(); }));
    window->present(&editor);
    ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    const auto centredOverEditor = [&] {
        const QPoint offset = window->frameGeometry().center() - editor.frameGeometry().center();
        return offset.manhattanLength() <= 40; // the two frames' title bars may differ
    };
    EXPECT_TRUE(test::waitUntil(centredOverEditor))
        << "settings at " << window->frameGeometry().x() << "," << window->frameGeometry().y() << ", editor at "
        << editor.frameGeometry().x() << "," << editor.frameGeometry().y();

    // The user can make it larger, and back down to the size at which every page shows whole.
    const QSize whole = window->wholeSize();
    EXPECT_LT(whole.width(), window->maximumWidth());
    EXPECT_LT(whole.height(), window->maximumHeight());
    window->resize(whole + QSize(120, 90));
    EXPECT_TRUE(test::waitUntil([&] { return window->size() == whole + QSize(120, 90); })) << "not resizable";
    window->resize(whole);
    ASSERT_TRUE(test::waitUntil([&] { return window->size() == whole; }));

    expectEveryPageWhole(QString());

    window->selectTab(SettingsTab::general);
    recorder = window->page()->findChild<ShortcutRecorderView *>(QStringLiteral("shortcut"));
    ASSERT_TRUE(recorder);
    QToolButton *clear = recorder->clearButton();
    ASSERT_TRUE(test::waitUntil([&] { return clear->isVisible(); }));
    EXPECT_TRUE(window->rect().contains(QRect(clear->mapTo(window.get(), QPoint()), clear->size())))
        << "the clear button is cut off";

    // With the clipboard manager off, the window still has room for its rows when it is on.
    settings.setValue(Setting::clipboardEnabled, false);
    makeWindow();
    window->present(&editor);
    ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    window->selectTab(SettingsTab::clipboard);
    settings.setValue(Setting::clipboardEnabled, true);
    expectEveryPageWhole(QStringLiteral("-enabled-later"));

    // The longest texts, those of GNOME's Wayland session, where triple taps cannot fire and
    // copies made in other applications do not arrive.
    tapsDetected = false;
    clipboardSeesEveryCopy = false;
    makeWindow();
    window->present(&editor);
    ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    expectEveryPageWhole(QStringLiteral("-longest-texts"));
}
