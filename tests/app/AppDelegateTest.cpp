// The application delegate: start-up, showing and hiding the editor window, the tray item,
// settings, other applications, open requests and shut-down. Offscreen, on fake time.
#include "fakes/AppDelegateFixture.h"

#include "app/AppActions.h"
#include "app/EditorToolbar.h"
#include "app/FileDropView.h"
#include "editor/view/NoticeBar.h"
#include "app/StatusItem.h"
#include "app/UpdateChecker.h"
#include "app/WindowAppearance.h"
#include "editor/view/EditorTextView.h"
#include "workspace/PanelryRootView.h"
#include "fakes/QStringPrinter.h"
#include "model/SessionData.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/Strings.h"
#include "platform/files/TextFile.h"
#include "platform/preferences/JsonFileUserDefaults.h"
#include "platform/kit/KitTabButton.h"
#include "settings/SettingsWindow.h"
#include "settings/ShortcutRecorderView.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QFileInfo>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillet;
using namespace quillet::test;

namespace {

// Runs the application delegate on fakes for the desktop's services and checks it from launch to
// shut-down: the editor window, tray item, hotkeys, appearance, handed-over files, notices and the
// saved session. A test that needs a special start puts settings, session or services in place
// before launch(). Work that the delegate defers sits on files.scheduler until a test calls
// runDue() or advance(), so both the state before and after it can be checked. Window activation
// comes through the event loop instead and is waited for.
constexpr std::uint16_t kKeyK = 40;
// Ctrl and Alt in the settings' own modifier bits: the last test presses Qt's Ctrl+Alt+K and has
// the hotkey backend refuse the same combination in this form.
constexpr std::uint64_t kControlOption = ShortcutKeys::kControl | ShortcutKeys::kOption;

class AppDelegateTest : public AppDelegateFixture
{
protected:
    // Hides the editor window with the toggle; the other window takes the focus, as a window
    // manager would give it to the next window.
    void hidePanel()
    {
        // The window has to be the active one when this is called: the toggle brings a window that
        // is behind another forward instead of hiding it.
        app->toggleEditorWindow();
        ASSERT_FALSE(panel().isVisible());
        activateOtherWindow();
    }

    // Waits for the editor window to become active when that is expected, else makes sure for a
    // while that it does not.
    bool panelBecomesActive(bool expected)
    {
        if (expected)
            return waitForPanelActive();
        // That something does not happen cannot be polled for, so events run for 200 ms and the
        // state is read once. The result says whether the window is active, not whether that was
        // expected.
        processEventsFor(std::chrono::milliseconds(200));
        return panel().isActiveWindow();
    }

    // Whether the mark on the button, as it shows on screen, is drawn in the colour: the pixel
    // that differs most from the button's corner (the background) is that colour.
    static bool isMarkDrawnIn(QWidget &button, const QColor &colour)
    {
        const QImage image = button.grab().toImage();
        // The corner stands for the background, so this works for marks that leave the top left
        // pixel free.
        const QColor background = image.pixelColor(0, 0);
        // The sum of the three channel differences, from 0 for equal colours to 765 between black
        // and white.
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // Starting from the background, a button with nothing drawn on it yields the background
        // itself, which then fails against any colour that is not close to it.
        QColor mark = background;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (distance(image.pixelColor(x, y), background) > distance(mark, background))
                    mark = image.pixelColor(x, y);
            }
        }
        // Thin strokes are blended with the background at their edges, so a near colour passes.
        // For a wanted (30, 30, 30), a darkest pixel of (40, 40, 40) is 30 away and counts, while
        // (45, 45, 45) is 45 away and does not.
        return distance(mark, colour) < 40;
    }

    // Whether the application menu and the tray menu offer the update check.
    std::pair<bool, bool> updateCheckOffered()
    {
        const QAction *command = app->actions().action(QStringLiteral("checkForUpdates"));
        const QMenuBar *bar = panel().findChild<QMenuBar *>();
        const QMenu *appMenu = bar ? bar->findChild<QMenu *>(QStringLiteral("menu.app")) : nullptr;
        // Being in the menu is not enough: a hidden or disabled command is not offered. A missing
        // command, menu bar or menu gives false rather than a crash.
        const bool inAppMenu = command && appMenu && appMenu->actions().contains(command) && command->isVisible()
                               && command->isEnabled();
        QMenu tray;
        app->fillStatusMenu(tray);
        const QList<QAction *> rows = tray.actions();
        // The tray menu is filled afresh into a local menu, so its row is recognised by its text
        // and not by the command's own action.
        const bool inTray = std::any_of(rows.cbegin(), rows.cend(), [](const QAction *row) {
            return row->text() == Strings::text("statusbar.check_for_updates");
        });
        return {inAppMenu, inTray};
    }

    // The popup menu that the tray item opened, closed again; its first row's text.
    static QString takeStatusMenuFirstRow()
    {
        // An empty result means that no menu is open, which the tests use to tell that a click
        // showed the window instead.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return {};
        // value(0) gives null for a menu without rows, so first() is reached only when there is
        // one. The text is taken before the menu closes.
        const QString text = menu->actions().value(0) ? menu->actions().first()->text() : QString();
        menu->close();
        return text;
    }
};

} // namespace

TEST_F(AppDelegateTest, LaunchShowsTheEditorWindowWithTheEditorAndRegistersTheHotkeys)
{
    writeSession({scratch(QStringLiteral("Notes"), QStringLiteral("notes"))});
    // The two hotkeys differ in their key and are set before the launch, so two registrations are
    // expected at the backend.
    settings.setShortcutKeys(ShortcutKeys::combination(kControlOption, kKeyK));
    settings.setClipboardShortcutKeys(ShortcutKeys::combination(kControlOption, 38));
    launch();

    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(app->windowWasVisible());
    EXPECT_FALSE(panel().isPinned());
    // The editor area lies in the drop container, which takes the files its views pass on.
    const auto *root = panel().findChild<PanelryRootView *>();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(qobject_cast<FileDropView *>(root->parentWidget()), nullptr);
    EXPECT_EQ(storeTabNames(), "Notes");
    EXPECT_EQ(hotkeyBackend.registered.size(), 2u);
    EXPECT_TRUE(app->statusItem()->isVisible());
    EXPECT_TRUE(clipboard.isMonitoring());
}

TEST_F(AppDelegateTest, LaunchKeepsThePinnedWindowOnTopAndTheClipboardOffWhenSwitchedOff)
{
    // Written straight into the preferences, as an earlier run would have left it; the delegate
    // has to pick it up by itself at launch.
    files.defaults.setBool(QStringLiteral("alwaysOnTop"), true);
    settings.setClipboardEnabled(false);
    settings.setShowInMenuBar(false);
    launch();
    EXPECT_TRUE(app->isPinned());
    EXPECT_TRUE(panel().isPinned());
    EXPECT_FALSE(clipboard.isMonitoring());
    EXPECT_FALSE(app->statusItem()->isVisible());
}

TEST_F(AppDelegateTest, TheShowHideHotkeyHidesTheActiveWindowAndShowsItAgain)
{
    settings.setShortcutKeys(ShortcutKeys::combination(kControlOption, kKeyK));
    launch();

    hotkeyBackend.press(kKeyK, kControlOption);
    EXPECT_TRUE(panel().isVisible()) << "the action runs on a later turn";
    files.scheduler.runDue();
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(app->windowWasVisible());
    // Nothing else moves the focus here after the window hides, so another window takes it
    // explicitly. The second press then has to win the focus back, not merely show the window.
    activateOtherWindow();

    hotkeyBackend.press(kKeyK, kControlOption);
    files.scheduler.runDue();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(waitForPanelActive());
    EXPECT_TRUE(app->windowWasVisible());
}

TEST_F(AppDelegateTest, TheToggleBringsAWindowBehindAnotherForwardInsteadOfHidingIt)
{
    launch();
    activateOtherWindow();
    ASSERT_TRUE(panel().isVisible());
    // Visible but not active is the state under test, so it is confirmed before the toggle. The
    // first toggle below brings the window forward, the second finds it active and hides it.
    ASSERT_TRUE(waitForPanelActive(false));

    app->toggleEditorWindow();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(waitForPanelActive());
    app->toggleEditorWindow();
    EXPECT_FALSE(panel().isVisible());
}

TEST_F(AppDelegateTest, TheClipboardToggleSelectsTheClipboardTabWhenTheClipboardManagerIsOn)
{
    writeSession({scratch(QStringLiteral("Notes"), QStringLiteral("notes"))});
    launch();
    const std::optional<KitTabID> clipboardTab = editor().clipboardTabID();
    ASSERT_TRUE(clipboardTab);
    // Starts from the text tab, so that the clipboard tab can be selected afterwards only through
    // the toggle.
    kit().selectTab(kitID(store->tabs().first().id));
    hidePanel();

    app->toggleClipboardTab();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(kit().selectedTab(kit().focusedPane())->id, *clipboardTab);
    ASSERT_TRUE(waitForPanelActive());
    // Hiding does not look at the selected tab.
    app->toggleClipboardTab();
    EXPECT_FALSE(panel().isVisible());
}

TEST_F(AppDelegateTest, TheClipboardToggleOnlyShowsTheWindowWhenTheClipboardManagerIsOff)
{
    writeSession({scratch(QStringLiteral("Notes"), QStringLiteral("notes"))});
    settings.setClipboardEnabled(false);
    launch();
    ASSERT_FALSE(editor().clipboardTabID());
    // Remembers the selected text tab: with the clipboard manager off there is no tab to switch
    // to, and the selection has to survive the toggle.
    const KitTabID notes = kitID(store->tabs().first().id);
    hidePanel();

    app->toggleClipboardTab();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_EQ(kit().selectedTab(kit().focusedPane())->id, notes);
}

TEST_F(AppDelegateTest, ClickingTheTrayItemShowsTheWindowUnlessItIsInFrontThenOpensTheMenu)
{
    launch();
    app->statusItemClicked();
    // Only the start is compared, because the shortcut follows the tab character. Taking the row
    // also closes the popup, which would otherwise stay open over the next steps.
    EXPECT_TRUE(takeStatusMenuFirstRow().startsWith(QStringLiteral("Hide Quillet\t")));
    EXPECT_TRUE(panel().isVisible());

    activateOtherWindow();
    app->statusItemClicked();
    EXPECT_EQ(takeStatusMenuFirstRow(), QString());
    EXPECT_TRUE(waitForPanelActive());

    hidePanel();
    app->statusItemClicked();
    EXPECT_EQ(takeStatusMenuFirstRow(), QString());
    EXPECT_TRUE(panel().isVisible());
}

TEST_F(AppDelegateTest, TheTrayMenuOffersToShowTheWindowWhileItIsNotInFront)
{
    settings.setShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    launch();
    activateOtherWindow();
    QMenu menu;
    app->fillStatusMenu(menu);
    // Qt shows what follows the tab character in the menu's shortcut column. A triple tap of the
    // setting's left-option reads as the Alt key with a multiplication sign and 3.
    EXPECT_EQ(menu.actions().first()->text(), QStringLiteral("Show Quillet\tLeft Alt \u00d73"));
    menu.actions().first()->trigger();
    EXPECT_TRUE(waitForPanelActive());
}

TEST_F(AppDelegateTest, ClosingTheWindowHidesItAndAppliesTheDockPolicyOnTheNextTurn)
{
    settings.setShowInDock(false);
    trayAvailable = false;
    launch();
    // Without a tray the taskbar entry stays although the setting is off; this is the state that
    // the closing below has to change.
    ASSERT_TRUE(panel().isTaskbarEntryShown());
    // A tray appears; nothing has told the delegate yet.
    trayAvailable = true;

    EXPECT_TRUE(panel().close());
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(app->windowWasVisible());
    // Closing only schedules the new policy, so the entry is still there until the scheduler runs.
    EXPECT_TRUE(panel().isTaskbarEntryShown());
    files.scheduler.runDue();
    EXPECT_FALSE(panel().isTaskbarEntryShown());

    // The way back for a window that now has no taskbar entry: it is shown again and counts as
    // visible.
    app->applicationShouldHandleReopen();
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(app->windowWasVisible());
}

TEST_F(AppDelegateTest, TheWindowKeepsItsTaskbarEntryWithTheDockSettingOrWithoutATray)
{
    struct Case
    {
        bool showInDock;
        bool trayAvailable;
        bool taskbarEntry;
    };
    // The entry is missing in one of the four combinations only: the setting off and a tray
    // present. In the others either the setting asks for it or there is no tray item to reach the
    // window by.
    const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, true}, {false, false, true}};
    launch();
    for (const Case &c : cases) {
        // The tray's state is changed first, since the delegate looks at it when the setting
        // changes. The rows alternate the setting, so each one after the first is a real change.
        trayAvailable = c.trayAvailable;
        settings.setShowInDock(c.showInDock);
        EXPECT_EQ(panel().isTaskbarEntryShown(), c.taskbarEntry) << c.showInDock << c.trayAvailable;
    }
}

TEST_F(AppDelegateTest, SettingsChangesShowOrHideTheTrayItemAndRecolourTheWindow)
{
    launch();
    // No scheduler run is needed in this test: the tray item and the palette follow a setting
    // within the call that changes it.
    settings.setShowInMenuBar(false);
    EXPECT_FALSE(app->statusItem()->isVisible());
    settings.setShowInMenuBar(true);
    EXPECT_TRUE(app->statusItem()->isVisible());

    settings.setAppearanceOverride(QStringLiteral("dark"));
    EXPECT_EQ(panel().palette().color(QPalette::Window), WindowAppearance::windowBackground(EditorTheme::dark()));
    settings.setAppearanceOverride(QStringLiteral("light"));
    EXPECT_EQ(panel().palette().color(QPalette::Window), WindowAppearance::windowBackground(EditorTheme::light()));
}

// Menus, the tab list's pull-down and the lists of combo boxes are windows of their own; they
// take the window's look, and the current tab is marked in the list. The toolbar's symbols and
// the tabs' close marks follow too, also in a pane split off after the switch, and back and
// forth while running. With QUILLET_SCREENSHOT_DIR set, the window and the open tab list are
// saved there in both looks.
TEST_F(AppDelegateTest, MenusPullDownsAndComboListsFollowTheWindowsAppearance)
{
    launch();
    app->actions().perform(QStringLiteral("newTabAction"));
    // As a child of the window, the combo box takes part in its look; it is made once and has to
    // follow each switch.
    QComboBox combo(&panel());
    combo.addItems({QStringLiteral("Plain Text"), QStringLiteral("Markdown")});
    // The second dark round shows that a look which was left can be returned to. Each round also
    // splits off another pane, so panes from before and after a switch are checked together.
    for (const bool dark : {true, false, true}) {
        const EditorTheme &theme = dark ? EditorTheme::dark() : EditorTheme::light();
        // The syntax theme of the look, as the highlighter loads it.
        engine.colors = {true, theme.background, theme.foreground};
        settings.setAppearanceOverride(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        const QColor window = WindowAppearance::windowBackground(theme);
        const char *look = dark ? "dark" : "light";
        app->actions().perform(QStringLiteral("splitRight"));
        app->actions().perform(QStringLiteral("newTabAction"));
        processEventsFor(std::chrono::milliseconds(50));

        QMenu *tabs = app->toolbar()->tabSwitcher()->menu();
        ASSERT_NE(tabs, nullptr);
        // The signal that a menu sends before it opens, sent by hand: the list is checked as it
        // would be shown, without a popup to close again.
        Q_EMIT tabs->aboutToShow();
        EXPECT_EQ(tabs->palette().color(QPalette::Window), window) << look;
        EXPECT_EQ(tabs->palette().color(QPalette::WindowText), theme.foreground) << look;
        const QList<QAction *> rows = tabs->actions();
        EXPECT_EQ(std::count_if(rows.cbegin(), rows.cend(), [](const QAction *row) { return row->isChecked(); }), 1)
            << look;

        // The toolbar's symbols are drawn in the text colour.
        for (const QAction *button : app->toolbar()->actions()) {
            // Separators and actions without a picture have a null icon and nothing to compare.
            if (!button->icon().isNull()) {
                EXPECT_TRUE(isIconDrawnIn(button->icon(), 16, theme.foreground))
                    << look << " " << button->objectName().toStdString();
            }
        }
        EXPECT_TRUE(isIconDrawnIn(app->toolbar()->tabSwitcher()->icon(), 16, theme.foreground)) << look;

        // Every tab's close mark is drawn in the text colour on the bar's own background.
        const QList<KitTabButton *> closeMarks = panel().findChildren<KitTabButton *>();
        // Keeps the loop below from passing with no mark to look at.
        EXPECT_GE(closeMarks.size(), 3) << look;
        for (KitTabButton *mark : closeMarks) {
            if (mark->isVisible()) {
                EXPECT_TRUE(isMarkDrawnIn(*mark, theme.foreground)) << look;
            }
        }

        // A new menu in each round, made after the switch, while the tab list and the combo box
        // also have to follow as existing ones.
        QMenu contextMenu(&panel());
        EXPECT_EQ(contextMenu.palette().color(QPalette::Window), window) << look;
        EXPECT_EQ(combo.view()->palette().color(QPalette::Base), theme.background) << look;
        EXPECT_EQ(combo.view()->palette().color(QPalette::Text), theme.foreground) << look;

        // The file names hold the look and not the round, so the second dark round replaces the
        // pictures of the first.
        if (const QString folder = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR"); !folder.isEmpty()) {
            processEventsFor(std::chrono::milliseconds(300));
            panel().grab().save(QDir(folder).filePath(QStringLiteral("window-%1.png").arg(QLatin1String(look))));
            tabs->adjustSize();
            tabs->grab().save(QDir(folder).filePath(QStringLiteral("tab-list-%1.png").arg(QLatin1String(look))));
            // The list is never opened here, so its window gets a size for the picture.
            combo.view()->window()->resize(200, 60);
            combo.view()->window()->grab().save(
                QDir(folder).filePath(QStringLiteral("combo-list-%1.png").arg(QLatin1String(look))));
        }
    }
}

TEST_F(AppDelegateTest, TheDesktopsAppearanceCountsOnlyWhileTheSettingFollowsIt)
{
    launch();
    int posted = 0;
    QObject owner;
    files.notifications.addObserver(notifications::settingsChanged, &owner, [&](const Notification &) { ++posted; });

    systemAppearance.setPrefersDark(true);
    EXPECT_EQ(posted, 0);

    settings.setAppearanceOverride(QStringLiteral("system"));
    // Switching the setting may post a change as well, so the count starts again and 1 stands for
    // the desktop's change alone.
    posted = 0;
    systemAppearance.setPrefersDark(true);
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(panel().palette().color(QPalette::Window), WindowAppearance::windowBackground(EditorTheme::dark()));
    systemAppearance.setPrefersDark(false);
    EXPECT_EQ(panel().palette().color(QPalette::Window), WindowAppearance::windowBackground(EditorTheme::light()));
}

// The tray sits on the desktop's panel, so its image follows the desktop even when the window's
// own look is set apart.
TEST_F(AppDelegateTest, TheTrayImageFollowsTheDesktopsAppearanceWhateverTheWindowsSetting)
{
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    // The colour of most solid pixels: the shape's, not the ring's around it.
    const auto imageColour = [&] {
        const QImage image = app->statusItem()->icon().pixmap(22, 22).toImage();
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Pixels at the edges are partly transparent and mix colours, so only fully opaque
                // ones are counted.
                if (image.pixelColor(x, y).alpha() == 255)
                    ++counts[image.pixel(x, y)];
            }
        }
        // 0 is a fully transparent pixel, which is never counted, so its count is 0 and the first
        // colour found replaces it. After that a colour needs more pixels than the best so far.
        QRgb most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > counts.value(most))
                most = it.key();
        }
        // An image without one solid pixel gives an invalid colour, which equals neither of the
        // expected ones.
        return counts.isEmpty() ? QColor() : QColor::fromRgba(most);
    };
    launch();
    settings.setAppearanceOverride(QStringLiteral("light"));
    // The window and the desktop are set against each other in the next steps: a light window on a
    // dark desktop has to give the image for dark, a dark window on a light desktop the one for
    // light.
    EXPECT_EQ(imageColour(), StatusItem::imageColor(false));
    systemAppearance.setPrefersDark(true);
    EXPECT_EQ(imageColour(), StatusItem::imageColor(true));
    settings.setAppearanceOverride(QStringLiteral("dark"));
    systemAppearance.setPrefersDark(false);
    EXPECT_EQ(imageColour(), StatusItem::imageColor(false));
}

// The update check asks the repository the build names; a build may name none (a distribution
// that updates Quillet itself): then neither menu offers the check and the command asks nothing.
TEST_F(AppDelegateTest, TheUpdateCheckIsOfferedByABuildWithARepositoryForIt)
{
    launch();
    ASSERT_FALSE(UpdateChecker::configuredRepository().isEmpty()) << "the project's own build checks";
    EXPECT_EQ(updateCheckOffered(), std::make_pair(true, true));
}

TEST_F(AppDelegateTest, ABuildWithoutAnUpdateRepositoryOffersNoUpdateCheck)
{
    // The delegate is made ahead of launch() so that the empty repository is known before the
    // menus are checked; a repository set by the build would otherwise apply.
    makeDelegate();
    app->setUpdateRepository(QString());
    launch();
    EXPECT_EQ(updateCheckOffered(), std::make_pair(false, false));
    // Even when triggered directly, past the menus, the command may neither show an alert nor
    // create a checker.
    app->actions().action(QStringLiteral("checkForUpdates"))->trigger();
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(files.alerts.alerts.isEmpty());
    EXPECT_EQ(app->findChild<UpdateChecker *>(), nullptr) << "nothing was asked";
}

TEST_F(AppDelegateTest, RemembersTheLastOtherApplicationButNeverItsOwn)
{
    launch();
    activeWindows.activate(QStringLiteral("firefox"));
    EXPECT_EQ(app->lastFrontmostApplicationID(), QStringLiteral("firefox"));
    // The name under which the application would recognise itself in the window list. It is global
    // to the process, so it is set for one activation and emptied again at once.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillet"));
    activeWindows.activate(QStringLiteral("quillet"));
    QGuiApplication::setDesktopFileName(QString());
    EXPECT_EQ(app->lastFrontmostApplicationID(), QStringLiteral("firefox"));
}

TEST_F(AppDelegateTest, BringsTheWindowBackWhenTheApplicationInFrontQuits)
{
    struct Case
    {
        const char *name;
        bool showInDock;
        bool hiddenByToggle;
        bool minimized;
        const char *terminated;
        bool comesForward;
    };
    // The window comes forward only in the first row, where all conditions meet: no taskbar entry,
    // a window neither hidden nor minimized, and the quitting application being the one in front.
    // Each further row breaks one of them.
    const Case cases[] = {
        {"no taskbar entry, window left open", false, false, false, "firefox", true},
        {"with a taskbar entry", true, false, false, "firefox", false},
        {"window hidden with the hotkey", false, true, false, "firefox", false},
        {"window minimized", false, false, true, "firefox", false},
        {"another application quit", false, false, false, "gedit", false},
    };
    launch();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings.setShowInDock(c.showInDock);
        // Each row starts from a shown and active window, whatever the row before did to it.
        app->applicationShouldHandleReopen();
        ASSERT_TRUE(waitForPanelActive());
        activateOtherWindow();
        activeWindows.activate(QStringLiteral("firefox"));
        // The window is behind another at this point, so it takes two toggles: the first brings it
        // forward, and the one in hidePanel() hides it.
        if (c.hiddenByToggle) {
            app->toggleEditorWindow();
            ASSERT_TRUE(waitForPanelActive());
            hidePanel();
        }
        if (c.minimized)
            panel().showMinimized();
        // If the window were still active here, the check after the quit would pass without the
        // delegate doing anything.
        ASSERT_TRUE(waitForPanelActive(false));

        activeWindows.terminate(QString::fromLatin1(c.terminated));
        EXPECT_EQ(panelBecomesActive(c.comesForward), c.comesForward);
        // Qt counts a minimized window as visible, so only the row with the hotkey expects false.
        EXPECT_EQ(panel().isVisible(), !c.hiddenByToggle);
        // Undoes both hiding and minimizing for the next row.
        panel().showNormal();
    }
}

TEST_F(AppDelegateTest, NewTabOnLaunchAddsATabOnlyWithoutAnEmptyScratchTab)
{
    struct Case
    {
        const char *name;
        bool setting;
        bool emptyScratchTab;
        bool emptyFileTab;
        bool addsTab;
    };
    const Case cases[] = {
        {"an empty scratch tab exists", true, true, false, false},
        {"only an empty file tab", true, false, true, true},
        {"no empty tab", true, false, false, true},
        {"setting off", false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<TabData> tabs{scratch(QStringLiteral("Notes"), QStringLiteral("notes"))};
        if (c.emptyScratchTab)
            tabs.append(scratch(QStringLiteral("Empty")));
        // A file tab without text differs from an empty scratch tab only by its file, and it must
        // not stop the new tab from being added.
        if (c.emptyFileTab) {
            const QString path = files.filePath(QStringLiteral("empty.txt"));
            writeFile(path, {});
            TabData fileTab = scratch(QStringLiteral("empty.txt"));
            fileTab.fileURL = QUrl::fromLocalFile(path);
            tabs.append(fileTab);
        }
        writeSession(tabs);
        settings.setNewTabOnLaunch(c.setting);
        launch();
        // For the row with the empty file tab this is 2 + 1 = 3 tabs; for the one with the empty
        // scratch tab it stays at 2.
        EXPECT_EQ(store->tabs().size(), tabs.size() + (c.addsTab ? 1 : 0));
        // The delegate works on the store, so it goes first. With both gone, the next launch reads
        // the session written for its row.
        app.reset();
        store.reset();
    }
}

TEST_F(AppDelegateTest, FilesAskedForBeforeTheWindowExistsOpenAfterTheNewTabInOrder)
{
    const QString a = files.filePath(QStringLiteral("a.txt"));
    const QString b = files.filePath(QStringLiteral("b.md"));
    writeFile(a, "alpha\n");
    writeFile(b, "# beta\n");
    writeSession({scratch(QStringLiteral("Notes"), QStringLiteral("notes"))});
    settings.setNewTabOnLaunch(true);
    // One request comes before there is a delegate and one before there is a window. Both have to
    // be kept, in the order of arrival, which is deliberately not the order of the names.
    openFileRequests.post({b});
    makeDelegate();
    openFileRequests.post({a});
    EXPECT_EQ(app->pendingFileURLs(), (QList<QUrl>{QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)}));

    launch();
    EXPECT_TRUE(app->pendingFileURLs().isEmpty());
    // The session's tab comes first, then the new tab of the setting, then the files as they were
    // asked for.
    EXPECT_EQ(storeTabNames(), "Notes\nUntitled\nb.md\na.txt");
}

TEST_F(AppDelegateTest, AFileAskedForLaterOpensAtOnceAndShowsTheWindow)
{
    const QString a = files.filePath(QStringLiteral("a.txt"));
    writeFile(a, "alpha\n");
    launch();
    hidePanel();
    // Unlike a hotkey press, this needs no scheduler run: the window and the tab are there when
    // post() returns.
    openFileRequests.post({a});
    EXPECT_TRUE(panel().isVisible());
    EXPECT_TRUE(app->windowWasVisible());
    EXPECT_TRUE(storeTabNames().ends_with("\na.txt"));
}

TEST_F(AppDelegateTest, TheWindowIsNamedAfterTheSelectedTabAndFollowsRenamesAndSelection)
{
    const auto named = [](const QString &tab) {
        return tab + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
    };
    writeSession({scratch(QStringLiteral("One"), QStringLiteral("One")),
                  scratch(QStringLiteral("Two"), QStringLiteral("Two"))});
    launch();
    const QList<KitTab> tabs = kit().tabs(kit().focusedPane());
    kit().selectTab(tabs.at(0).id);
    EXPECT_EQ(panel().windowTitle(), named(QStringLiteral("One")));
    kit().selectTab(tabs.at(1).id);
    EXPECT_EQ(panel().windowTitle(), named(QStringLiteral("Two")));
    // A scratch tab is named after its first line as it is typed.
    EditorTextView *view = editor().focusedTextView();
    ASSERT_NE(view, nullptr);
    // The keys go in at the start of the text "Two", so the first line becomes "Shopping list
    // Two", and the tab's name with it.
    QTest::keyClicks(view, QStringLiteral("Shopping list "));
    // The renaming is deferred, so each poll also runs the scheduler; waiting alone would not
    // bring the new title.
    EXPECT_TRUE(waitUntil([&] {
        files.scheduler.runDue();
        return panel().windowTitle() == named(QStringLiteral("Shopping list Two"));
    }))
        << panel().windowTitle().toStdString();
    const QString file = files.filePath(QStringLiteral("notes.md"));
    writeFile(file, "# notes\n");
    openFileRequests.post({file});
    EXPECT_EQ(panel().windowTitle(), named(QStringLiteral("notes.md")));
}

TEST_F(AppDelegateTest, HandedOverFilesThatCannotBeOpenedAreNamedInOneAlert)
{
    launch();
    hidePanel();
    const QList<HostilePath> hostile = makeHostilePaths(files.filePath(QStringLiteral("handed")), TextFile::kMaximumSize);
    QStringList paths;
    for (const HostilePath &path : hostile)
        paths.append(path.path);
    const QString readable = files.filePath(QStringLiteral("readable.txt"));
    writeFile(readable, "fine\n");
    // The readable file comes last, so it opens only if the failures before it did not end the
    // run.
    paths.append(readable);

    openFileRequests.post(paths);
    EXPECT_TRUE(panel().isVisible());
    ASSERT_TRUE(test::waitUntil([&] {
        files.scheduler.runDue();
        return !editor().isOpeningFiles();
    }));
    // Not one alert after another: one that says why for each file.
    ASSERT_EQ(files.alerts.alerts.size(), 1);
    const Alerts::Alert &alert = files.alerts.alerts.constFirst();
    EXPECT_EQ(alert.messageText, QStringLiteral("Can't open %1 files").arg(hostile.size()));
    const QStringList lines = alert.informativeText.split(u'\n');
    // At most ten files are named, with one closing line for the rest: 7 failures give 7 lines, 12
    // give 11 lines ending in "and 2 more". This ASSERT also protects the indexing below.
    ASSERT_EQ(lines.size(), std::min<qsizetype>(hostile.size(), 10) + (hostile.size() > 10 ? 1 : 0))
        << qPrintable(alert.informativeText);
    // The lines keep the order in which the files were handed over, so line i belongs to path i.
    for (qsizetype i = 0; i < std::min<qsizetype>(hostile.size(), 10); ++i) {
        EXPECT_TRUE(lines.at(i).contains(QFileInfo(hostile.at(i).path).fileName())) << qPrintable(lines.at(i));
        EXPECT_TRUE(lines.at(i).contains(hostile.at(i).reason)) << qPrintable(lines.at(i));
    }
    if (hostile.size() > 10) {
        EXPECT_EQ(lines.constLast(), QStringLiteral("and %1 more").arg(hostile.size() - 10));
    }
    EXPECT_TRUE(storeTabNames().ends_with("\nreadable.txt"));
}

TEST_F(AppDelegateTest, FiveHundredFilesThatCannotBeOpenedAreToldInAnAlertThatFitsTheScreen)
{
    launch();
    QStringList paths;
    for (int i = 0; i < 500; ++i)
        paths.append(files.filePath(QStringLiteral("missing-%1.txt").arg(i)));
    openFileRequests.post(paths);
    // So many files open a slice at a time; the alert comes once they all have been tried.
    ASSERT_TRUE(test::waitUntil([&] {
        files.scheduler.runDue();
        return !editor().isOpeningFiles();
    }));
    ASSERT_EQ(files.alerts.alerts.size(), 1);
    const Alerts::Alert &alert = files.alerts.alerts.constFirst();
    EXPECT_EQ(alert.messageText, QStringLiteral("Can't open 500 files"));
    const QStringList lines = alert.informativeText.split(u'\n');
    // Ten names and the closing line make 11; the closing line counts the other 500 - 10 = 490.
    ASSERT_EQ(lines.size(), 11) << qPrintable(alert.informativeText);
    EXPECT_TRUE(lines.constFirst().contains(QStringLiteral("missing-0.txt")));
    EXPECT_EQ(lines.constLast(), QStringLiteral("and 490 more"));
}

namespace {

// Records the shut-down steps of cloud sync and the clipboard history, and whether the session
// file existed at each.
struct ShutdownLog
{
    QString sessionPath;
    QStringList steps;
    void add(const char *step)
    {
        // A step that runs after the session was written gets the suffix "+session", so a plain
        // list of steps proves that the session came last.
        steps.append(QString::fromLatin1(step) + (QFile::exists(sessionPath) ? QStringLiteral("+session") : QString()));
    }
};

// Only the saving of metadata is logged; the other calls are accepted and do nothing, so they
// leave no trace in the order of steps.
class RecordingCloudSync final : public CloudSyncService
{
public:
    // Keeps a reference, so the log has to outlive this object.
    explicit RecordingCloudSync(ShutdownLog &log) : m_log(log) {}
    void start() override {}
    void stop() override {}
    void queueRecordSave(const QUuid &) override {}
    void queueRecordDeletion(const QUuid &) override {}
    void saveRecordMetadataNow() override { m_log.add("sync metadata"); }

private:
    ShutdownLog &m_log;
};

class RecordingClipboard final : public ClipboardService
{
public:
    explicit RecordingClipboard(ShutdownLog &log) : m_log(log) {}
    void startMonitoring() override {}
    void stopMonitoring() override { m_log.add("clipboard stop"); }
    // Says that nothing is monitored, and still the test expects a stop in the log: shut-down does
    // not depend on this answer.
    bool isMonitoring() const override { return false; }
    void saveNow() override { m_log.add("clipboard save"); }

private:
    ShutdownLog &m_log;
};

} // namespace

TEST_F(AppDelegateTest, ShutDownSavesSyncClipboardLayoutAndSessionInThatOrderOnce)
{
    ShutdownLog log{files.sessionPath(), {}};
    RecordingCloudSync sync(log);
    RecordingClipboard history(log);
    appCloudSync = &sync;
    appClipboard = &history;
    launch();
    // A split makes the layout differ from a single pane, so a saved layout can be told from a
    // default one.
    kit().splitPane(kit().focusedPane(), KitOrientation::Horizontal);
    // With no session file before the shut-down, the log's suffix can come only from a write
    // during it.
    ASSERT_FALSE(QFile::exists(files.sessionPath()));

    app->applicationWillTerminate();
    EXPECT_EQ(log.steps.join(QStringLiteral(", ")), QStringLiteral("sync metadata, clipboard stop, clipboard save"));
    const SessionData saved = files.readSession();
    ASSERT_TRUE(saved.layout);
    EXPECT_EQ(saved.layout, store->currentLayout());
    EXPECT_TRUE(saved.layout->isSplit());
    EXPECT_TRUE(files.defaults.contains(QStringLiteral("EditorWindow")));

    // A second call has to add nothing, so the log stays at its three steps.
    app->applicationWillTerminate();
    EXPECT_EQ(log.steps.size(), 3);
}

TEST_F(AppDelegateTest, AFailedSessionWriteShowsABarAboveTheEditorUntilAWriteSucceeds)
{
    writeSession({scratch(QStringLiteral("Notes"), QStringLiteral("notes"))});
    launch();
    auto *bar = panel().findChild<NoticeBar *>(QStringLiteral("sessionWriteNotice"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    // The two notices differ: the one for writing exists from the launch and is hidden, the one
    // for reading is created only when there is something to tell.
    EXPECT_EQ(panel().findChild<NoticeBar *>(QStringLiteral("sessionRestoreNotice")), nullptr);

    // A folder where the file should be makes every write fail, for root as well.
    QFile::remove(files.sessionPath());
    // mkpath fails where a file stands, so the session file is removed first.
    QDir().mkpath(files.sessionPath());
    const QUuid id = store->tabs().first().id;
    store->updateContent(id, QStringLiteral("notes, more"));
    // Two seconds of fake time are enough for the delayed save to run; no real time passes.
    files.scheduler.advance(Seconds(2));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->message().contains(files.sessionPath())) << qPrintable(bar->message());
    // At the window's default width the bar says why and what failed; the path is in its tooltip.
    const auto *line = bar->findChild<QLabel *>();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().contains(QStringLiteral("your tabs could not be saved."))) << qPrintable(line->text());
    EXPECT_FALSE(line->text().contains(files.sessionPath())) << qPrintable(line->text());
    EXPECT_TRUE(bar->toolTip().contains(files.sessionPath())) << qPrintable(bar->toolTip());
    // One line high: the window's spare height goes to the editor, not to the bar.
    EXPECT_LE(bar->height(), bar->sizeHint().height());
    EXPECT_EQ(bar->dismissButton(), nullptr) << "it stays while the text is not safe";
    // At the top of the window, right below its menu bar and toolbar, above the editor.
    const QWidget *toolbar = app->toolbar();
    ASSERT_NE(toolbar, nullptr);
    // Both positions are taken in the window's coordinates: with a toolbar at 24 that is 36 high,
    // the bar has to start at exactly 60. For the editor below the bar, a gap is allowed but no
    // overlap.
    EXPECT_EQ(bar->mapTo(&panel(), QPoint()).y(), toolbar->mapTo(&panel(), QPoint(0, toolbar->height())).y());
    const auto *root = panel().findChild<PanelryRootView *>();
    ASSERT_NE(root, nullptr);
    EXPECT_GE(root->mapTo(&panel(), QPoint()).y(), bar->mapTo(&panel(), QPoint(0, bar->height())).y());
    // The notice must not interrupt the user: no dialog opens and the window keeps the keyboard.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(panel().isActiveWindow());

    QDir().rmdir(files.sessionPath());
    // Saving follows a change, so the text has to change again before a write can succeed and take
    // the bar away.
    store->updateContent(id, QStringLiteral("notes, more and more"));
    files.scheduler.advance(Seconds(2));
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(files.readSession().tabs.first().content, QStringLiteral("notes, more and more"));
}

TEST_F(AppDelegateTest, ASessionThatCouldNotBeReadIsToldOnceWithWhereItsCopyIs)
{
    // The array and the object are never closed, so this is not valid JSON and reading it fails.
    files.writeSessionBytes("{\"tabs\": [");
    launch();
    auto *bar = panel().findChild<NoticeBar *>(QStringLiteral("sessionRestoreNotice"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->message().contains(files.sessionPath() + QStringLiteral(".bak"))) << qPrintable(bar->message());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(files.alerts.alerts.isEmpty());

    ASSERT_NE(bar->dismissButton(), nullptr);
    bar->dismissButton()->click();
    EXPECT_FALSE(bar->isVisible());
    // This change leads to a save that succeeds; a notice that was dismissed must not come back
    // with it.
    store->updateContent(store->tabs().first().id, QStringLiteral("a new start"));
    files.scheduler.advance(Seconds(2));
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(AppDelegateTest, SettingsThatCouldNotBeReadAreToldAboveTheEditorUntilDismissed)
{
    // A folder where the file should be cannot be read, by root either.
    const QString path = files.dir.filePath(QStringLiteral("config/Quillet/defaults.json"));
    ASSERT_TRUE(QDir().mkpath(path));
    // Declared before the scope guard below. Locals are destroyed in reverse order, so the guard
    // releases the delegate while these preferences still exist, also when an ASSERT leaves the
    // test early.
    JsonFileUserDefaults unreadable(path);
    appDefaults = &unreadable;
    // The delegate goes before the preferences it was given.
    const auto releaseApp = qScopeGuard([this] { app.reset(); });
    launch();
    auto *bar = panel().findChild<NoticeBar *>(QStringLiteral("settingsReadNotice"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    // Only the first line of the message has to give the reason; the path may stand further down.
    const QString line = bar->message().section(u'\n', 0, 0);
    EXPECT_TRUE(line.contains(QStringLiteral("Your settings could not be read (it is a folder)"))) << qPrintable(line);
    EXPECT_TRUE(bar->message().contains(path)) << qPrintable(bar->message());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_NE(bar->dismissButton(), nullptr);
    bar->dismissButton()->click();
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(AppDelegateTest, TheSettingsWindowIsMadeOnceFollowsTheAppearanceAndRecordsWithTheHotkeysOff)
{
    launch();
    app->actions().action(QStringLiteral("openSettings"))->trigger();
    SettingsWindow *window = app->settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    window->close();
    EXPECT_FALSE(window->isVisible());
    app->actions().action(QStringLiteral("openSettings"))->trigger();
    // The same pointer as before: closing hides the window, and opening it again reuses it.
    EXPECT_EQ(app->settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());

    settings.setAppearanceOverride(QStringLiteral("dark"));
    EXPECT_EQ(window->palette().color(QPalette::Window), WindowAppearance::windowBackground(EditorTheme::dark()));

    auto *recorder = window->page()->findChild<ShortcutRecorderView *>(QStringLiteral("shortcut"));
    ASSERT_TRUE(recorder);
    recorder->recordButton()->click();
    // While recording, the global hotkeys are off, so a combination already in use reaches the
    // recorder instead of running its action.
    EXPECT_TRUE(hotkeys->isSuspended());
    // A combination the desktop refuses is not kept.
    hotkeyBackend.taken.append({40, ShortcutKeys::kControl | ShortcutKeys::kOption});
    // Ctrl+Alt+K, which the recorder turns into key 40 with the Control and Option bits, the pair
    // that the backend was just told to refuse.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, 0, 0, 0);
    QApplication::sendEvent(recorder, &press);
    // The refusal also ends the recording: the hotkeys have to work again, or none would until the
    // next attempt.
    EXPECT_FALSE(hotkeys->isSuspended());
    EXPECT_TRUE(recorder->showsProblem());
    // The combination from before the recording, a triple tap of the left Alt key, is still the
    // one in the settings.
    EXPECT_EQ(settings.shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
}
