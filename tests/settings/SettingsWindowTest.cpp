// The settings window's pages bound to a settings store over preferences in memory.
#include "settings/SettingsWindow.h"

#include "SettingsPageChecks.h"
#include "fakes/SettingsWithFakes.h"
#include "model/ShortcutKeyNames.h"
#include "platform/scheduling/ManualScheduler.h"
#include "settings/ClipboardSettingsView.h"
#include "settings/DescriptionLabel.h"
#include "settings/GeneralSettingsView.h"
#include "settings/ShortcutRecorderView.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace quillet;

namespace {

// Drives a real settings window through its widgets and compares what they show with a settings
// store kept in memory. A test sets the fixture's flags and stored values, builds a window from
// services(), selects a page and looks its controls up by setting. The services answer from the
// fixture's members at the moment they are called, so a test can play the desktop's part by
// changing a member and then telling the window, through syncStatusChanged() or
// shortcutBindingsChanged(), to ask again. Calls the other way, such as prunes and suspended
// shortcuts, are recorded in the fixture for the test to check.
class SettingsWindowTest : public ::testing::Test
{
protected:
    // The entries are matched by position, so their order has to follow that of SettingsServices.
    // The callbacks capture the fixture itself, not copies of its flags: a flag changed after the
    // window was built counts at the next call.
    SettingsServices services()
    {
        return {fake.store,
                clock,
                [this] { return trayAvailable; },
                [this] { return syncStatus; },
                [this](bool suspended) { suspensions.push_back(suspended); },
                [this](Setting keys) {
                    // An entry in the map wins over the shortcutTaken flag. It is looked up by the
                    // setting that holds the key record (shortcutKeys, clipboardShortcutKeys), not
                    // by the one that holds the symbols, so an answer filed under
                    // Setting::shortcut would not be found for a query about shortcutKeys.
                    const auto answer = bindings.find(keys);
                    if (answer != bindings.end())
                        return answer->second;
                    // With no entry, a shortcut is plainly taken or active, and no keys of the
                    // desktop's own are reported.
                    return HotkeyBinding{shortcutTaken ? HotkeyBinding::State::Taken : HotkeyBinding::State::Active};
                },
                [this] { ++prunes; },
                {},
                [this] { return tapsDetected; }, [this] { return clipboardSeesEveryCopy; }};
    }

    // Finds the widget that edits a setting. Its object name is the setting's key, and the search
    // covers the current page alone, so a test selects the right tab first.
    template<typename Control>
    Control *control(SettingsWindow &window, Setting setting)
    {
        const QString key = SettingDefinition::of(setting).key;
        // The lookup matches type as well as name: asking for a QCheckBox where the page has a
        // QComboBox gives null too.
        auto *found = window.page()->findChild<Control *>(key);
        // A miss is recorded and null still returned, because a fatal assertion cannot be used in
        // a function that returns a value.
        EXPECT_TRUE(found) << "no control for " << qPrintable(key);
        return found;
    }

    test::SettingsWithFakes fake;
    // The time stands still unless a test moves it, so an age worked out from clock.now() is
    // exact.
    ManualScheduler clock;
    bool trayAvailable = true;
    SyncServiceState syncStatus;
    // One entry per call, in order: a completed recording leaves true and then false.
    std::vector<bool> suspensions;
    bool shortcutTaken = false;
    // What the desktop made of a record setting's shortcut, where it is not simply taken or not.
    std::map<Setting, HotkeyBinding> bindings;
    // False plays a session in which triple taps cannot be noticed, as on Wayland.
    bool tapsDetected = true;
    // Counts the requests to prune the clipboard history; nothing is really deleted.
    int prunes = 0;
    bool clipboardSeesEveryCopy = true;
};

// Sets a control as the user would and answers what it shows.
QVariant operate(QWidget *control, const QVariant &value)
{
    // setChecked() emits toggled() only when the state changes, so a case has to choose a value
    // that differs from the present one to show that the setting is written.
    if (auto *box = qobject_cast<QCheckBox *>(control)) {
        box->setChecked(value.toBool());
        return box->isChecked();
    }
    if (auto *picker = qobject_cast<QComboBox *>(control)) {
        // The options are found by their stored value, not by their title. An unknown value gives
        // index -1, which is recorded as a failure.
        const int index = picker->findData(value);
        EXPECT_GE(index, 0) << "no option " << qPrintable(value.toString());
        picker->setCurrentIndex(index);
        // Qt emits activated() for a choice made by the user but not for setCurrentIndex(), so it
        // is sent by hand for a page that listens to it. It goes out even when the index stays the
        // same, as when a user picks the current option again.
        Q_EMIT picker->activated(index);
        return picker->currentData();
    }
    if (auto *field = qobject_cast<QDoubleSpinBox *>(control)) {
        // A spin box limits the value to its range, so the answer can differ from what was asked:
        // 100 in the editor's font size field comes back as 36.
        field->setValue(value.toDouble());
        return field->value();
    }
    // A control of another kind fails here rather than passing unnoticed with an empty value.
    ADD_FAILURE() << "unknown control";
    return {};
}

// Reads a control without touching it, with the same kind of answer as operate(). An unknown kind
// gives an empty value and no failure of its own; the comparison in the calling test then fails.
QVariant shown(QWidget *control)
{
    if (auto *box = qobject_cast<QCheckBox *>(control))
        return box->isChecked();
    if (auto *picker = qobject_cast<QComboBox *>(control))
        return picker->currentData();
    if (auto *field = qobject_cast<QDoubleSpinBox *>(control))
        return field->value();
    return {};
}

} // namespace

// Covers the window's life: its first size and page, a page chosen in the sidebar, a close that
// hides, and a return to the page that was left.
TEST_F(SettingsWindowTest, IsMadeOnceAtItsSizeOnTheGeneralPageAndClosingOnlyHidesIt)
{
    SettingsWindow window(services());
    // 600 x 400, or the size at which every page shows whole where the pages need more at this
    // font; smaller than that, the pages scroll.
    EXPECT_EQ(window.size(), window.wholeSize());
    // expandedTo() takes the larger width and the larger height, so the two sides are equal only
    // if the window is at least 600 wide and 400 high. A window of 580 x 450 would expand to 600 x
    // 450 and fail.
    EXPECT_EQ(window.size(), window.size().expandedTo(QSize(600, 400)));
    EXPECT_LT(window.minimumSizeHint().width(), 400) << "a narrow tile would cut the window off";
    EXPECT_LT(window.minimumSizeHint().height(), 400) << "a short screen would cut the window off";
    EXPECT_EQ(window.selectedTab(), SettingsTab::general);
    EXPECT_EQ(window.sidebar()->currentRow(), 0);
    window.show();
    // Rows count from 0, so row 2 is the third page. The selection is made through the list
    // itself, which shows that the list drives the window and not just the reverse.
    window.sidebar()->setCurrentRow(2);
    EXPECT_EQ(window.selectedTab(), SettingsTab::appearance);
    // close() answers false when the widget refuses the close event. The window does so and hides
    // instead, which is why the chosen page is still there after present().
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    window.present();
    EXPECT_EQ(window.selectedTab(), SettingsTab::appearance);
    EXPECT_EQ(window.page()->objectName(), QStringLiteral("appearance"));

    // The raw values are matched exactly, with case: "general" names a page and "General" does
    // not.
    for (const char *raw : {"general", "editor", "appearance", "clipboard"})
        EXPECT_TRUE(SettingsTabs::fromRawValue(QString::fromLatin1(raw)));
    EXPECT_FALSE(SettingsTabs::fromRawValue(QStringLiteral("General")));
}

// Made narrower by hand (as on KWin) or tiled, to a third of a 1278 px screen and below, and
// short: the sidebar gives way (down to its icons alone) and every page shows at the window's
// width, scrolling only up and down, also with the longest texts (those of GNOME's Wayland
// session).
TEST_F(SettingsWindowTest, NarrowerThanItsWholeSizeEveryPageShowsAtTheWindowsWidth)
{
    // Both flags are set before the window is built, so that its pages start with the long texts:
    // the hint about triple taps and the notice about copies from other programs.
    for (const bool longestTexts : {false, true}) {
        SCOPED_TRACE(longestTexts ? "longest texts" : "usual texts");
        tapsDetected = !longestTexts;
        clipboardSeesEveryCopy = !longestTexts;
        SettingsWindow window(services());
        window.show();
        for (const int width : {540, 480, 426, 360}) {
            // At or above its whole size the window would have nothing to give way, and the check
            // below would prove nothing about narrow windows.
            ASSERT_LT(width, window.wholeSize().width());
            window.resize(width, 533);
            // A resize of a shown window may take effect only after the window system has
            // answered, so the test waits before it measures.
            ASSERT_TRUE(test::waitUntil([&] { return window.width() == width; }));
            // The label ends up in the name of a kept picture: at 426 px with the longest texts
            // the General page gives "settings-general-426-longest.png".
            test::expectEveryPageFitsTheWidth(window, QStringLiteral("-%1%2").arg(width).arg(longestTexts ? "-longest" : ""),
                                              [&] { return window.grab().toImage(); });
            // A fatal assertion inside the helper leaves only the helper. Without this check the
            // loop would go on with the next width after a page that did not lay out.
            if (HasFatalFailure())
                return;
        }
    }
}

// Every control of the four pages: what the user sets is stored (within the control's range)
// and saved, and a change made elsewhere shows in the control at once.
TEST_F(SettingsWindowTest, EveryControlWritesItsSettingWithinItsRangeAndShowsChangesFromElsewhere)
{
    // One row is a round trip in two directions. The value chosen is put into the control and has
    // to arrive in the store as the value stored; then the value from elsewhere is written to the
    // store and has to appear in the control. For line spacing, 3.0 is chosen, 2.0 is stored, and
    // 1.0 written to the store shows in the field.
    struct Case
    {
        SettingsTab tab;
        Setting setting;
        QVariant chosen;
        QVariant stored;
        QVariant fromElsewhere;
    };
    // Taken from the list of fonts instead of being written down here; the list must not be empty,
    // and the picker has to offer this name.
    const QString lastFont = SettingsStore::availableFonts().back().name;
    // The rows share one window and one store, so each starts from what the row before it left.
    // That matters for the taskbar and tray switches: showInDock is put back to true before
    // showInMenuBar is turned off, since with one of them off the other is disabled and the check
    // for an enabled control would fail. The clipboard switch comes last because turning it off
    // hides the rest of its page.
    const Case cases[] = {
        {SettingsTab::general, Setting::launchAtLogin, true, true, false},
        {SettingsTab::general, Setting::showInDock, false, false, true},
        {SettingsTab::general, Setting::newTabOnLaunch, true, true, false},
        {SettingsTab::general, Setting::icloudSync, false, false, true},
        {SettingsTab::general, Setting::showInMenuBar, false, false, true},
        {SettingsTab::editor, Setting::wordWrap, false, false, true},
        {SettingsTab::editor, Setting::showLineNumbers, false, false, true},
        {SettingsTab::editor, Setting::highlightCurrentLine, true, true, false},
        {SettingsTab::editor, Setting::clickableLinks, false, false, true},
        {SettingsTab::editor, Setting::spellChecking, false, false, true},
        {SettingsTab::editor, Setting::indentUsingSpaces, false, false, true},
        {SettingsTab::editor, Setting::tabWidth, 2, 2, 8},
        {SettingsTab::editor, Setting::lineSpacing, 1.5, 1.5, 1.2},
        {SettingsTab::editor, Setting::lineSpacing, 3.0, 2.0, 1.0},
        {SettingsTab::editor, Setting::letterSpacing, 9.0, 5.0, 0.5},
        {SettingsTab::editor, Setting::letterSpacing, -1.0, 0.0, 2.5},
        {SettingsTab::editor, Setting::bulletListsEnabled, false, false, true},
        {SettingsTab::editor, Setting::numberedListsEnabled, false, false, true},
        {SettingsTab::editor, Setting::checklistsEnabled, false, false, true},
        {SettingsTab::appearance, Setting::appearanceOverride, QStringLiteral("dark"), QStringLiteral("dark"),
         QStringLiteral("light")},
        {SettingsTab::appearance, Setting::syntaxTheme, QStringLiteral("gruvbox"), QStringLiteral("gruvbox"),
         QStringLiteral("vs")},
        {SettingsTab::appearance, Setting::editorFontName, lastFont, lastFont, QStringLiteral("System Mono")},
        {SettingsTab::appearance, Setting::editorFontSize, 20.0, 20.0, 13.0},
        {SettingsTab::appearance, Setting::editorFontSize, 100.0, 36.0, 9.0},
        {SettingsTab::appearance, Setting::editorFontSize, 5.0, 8.0, 14.0},
        {SettingsTab::clipboard, Setting::clipboardClickAction, QStringLiteral("paste"), QStringLiteral("paste"),
         QStringLiteral("copy")},
        {SettingsTab::clipboard, Setting::clipboardAutoDelete, QStringLiteral("1d"), QStringLiteral("1d"),
         QStringLiteral("30d")},
        {SettingsTab::clipboard, Setting::clipboardViewMode, QStringLiteral("panels"), QStringLiteral("panels"),
         QStringLiteral("grid")},
        {SettingsTab::clipboard, Setting::clipboardPreviewLines, 50, 20, 3},
        {SettingsTab::clipboard, Setting::clipboardPreviewLines, 0, 1, 7},
        {SettingsTab::clipboard, Setting::clipboardFontSize, 30.0, 24.0, 12.0},
        {SettingsTab::clipboard, Setting::clipboardEnabled, false, false, true},
    };
    SettingsWindow window(services());
    for (const Case &c : cases) {
        const QString key = SettingDefinition::of(c.setting).key;
        SCOPED_TRACE(qPrintable(key + u' ' + c.chosen.toString()));
        window.selectTab(c.tab);
        // Looked up as a plain QWidget because the rows mix check boxes, pickers and number
        // fields; operate() and shown() find out which it is.
        QWidget *widget = control<QWidget>(window, c.setting);
        ASSERT_TRUE(widget);
        // Qt lets code change a disabled control, so without this check a setting that the user
        // cannot reach would still pass.
        ASSERT_TRUE(widget->isEnabled());
        const QVariant chosenShown = operate(widget, c.chosen);
        // The values are compared as text because their types may differ: a number field answers
        // the double 20.0 where the row holds the int 20, and both read "20".
        EXPECT_EQ(fake.store.value(c.setting).toString(), c.stored.toString());
        EXPECT_EQ(chosenShown.toString(), c.stored.toString());
        // Starting at login is left out of the check on saved preferences; the login item's
        // register calls, counted after the loop, stand for it.
        if (c.setting != Setting::launchAtLogin) {
            EXPECT_EQ(fake.defaults.object(key).toString(), c.stored.toString()) << "not saved";
        }

        // No events are processed between this write and the next check, so the control has to
        // follow the store within the call itself.
        fake.store.setValue(c.setting, c.fromElsewhere);
        EXPECT_EQ(shown(widget).toString(), c.fromElsewhere.toString());
    }
    // The two switches with operations of their own reached them.
    EXPECT_GE(fake.loginItem.registerCalls, 1);
    // Sync is turned off once in the table and then on again from the store. A count of 2 would
    // mean that turning it on had stopped it as well.
    EXPECT_EQ(fake.cloudSync.stopCalls, 1);
}

// The arrows of a number field must neither pass the end of its range nor wrap around to the other
// end, and in between they move by the field's own step.
TEST_F(SettingsWindowTest, SteppingStopsAtTheEndsOfEachRange)
{
    struct Case
    {
        SettingsTab tab;
        Setting setting;
        double start;
        int steps;
        double end;
    };
    // The rows within a range also fix the step: 14 and two steps give 16 for the font size, and
    // 1.0 and three steps give 1.3 for line spacing. A negative count steps down.
    const Case cases[] = {
        {SettingsTab::appearance, Setting::editorFontSize, 36, 1, 36},
        {SettingsTab::appearance, Setting::editorFontSize, 8, -1, 8},
        {SettingsTab::appearance, Setting::editorFontSize, 14, 2, 16},
        {SettingsTab::editor, Setting::lineSpacing, 2.0, 1, 2.0},
        {SettingsTab::editor, Setting::lineSpacing, 1.0, 3, 1.3},
        {SettingsTab::editor, Setting::letterSpacing, 0.0, -1, 0.0},
        {SettingsTab::editor, Setting::letterSpacing, 4.5, 1, 5.0},
        {SettingsTab::clipboard, Setting::clipboardPreviewLines, 1, -1, 1},
        {SettingsTab::clipboard, Setting::clipboardPreviewLines, 20, 1, 20},
        {SettingsTab::clipboard, Setting::clipboardFontSize, 24, 1, 24},
        {SettingsTab::clipboard, Setting::clipboardFontSize, 8, -1, 8},
    };
    SettingsWindow window(services());
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(QString(SettingDefinition::of(c.setting).key) + u' ' + QString::number(c.start)));
        // The start value goes in through the store, so the step is the one change that the
        // control itself makes. One row cannot disturb the next, as each sets its own start.
        fake.store.setValue(c.setting, c.start);
        window.selectTab(c.tab);
        auto *field = control<QDoubleSpinBox>(window, c.setting);
        ASSERT_TRUE(field);
        // stepBy() is what the arrow buttons and the Up and Down keys of a Qt spin box come down
        // to.
        field->stepBy(c.steps);
        // Steps of a tenth are not exact in binary, so 1.0 and three steps may miss 1.3 by a
        // rounding error; hence the small tolerance.
        EXPECT_NEAR(fake.store.value(c.setting).toDouble(), c.end, 1e-9);
    }
}

// The program needs one visible way back to its windows. Whichever of the two switches is turned
// off locks the other one on.
TEST_F(SettingsWindowTest, TheTaskbarEntryAndTheTrayIconNeverBothGoAndWithoutATrayTheTaskbarEntryStays)
{
    SettingsWindow window(services());
    auto *dock = control<QCheckBox>(window, Setting::showInDock);
    auto *tray = control<QCheckBox>(window, Setting::showInMenuBar);
    ASSERT_TRUE(dock && tray);
    EXPECT_TRUE(dock->isEnabled() && tray->isEnabled());
    // With the taskbar entry gone, the tray switch must be both checked and disabled; checked
    // alone would still let the user turn it off.
    dock->setChecked(false);
    EXPECT_FALSE(tray->isEnabled()) << "the tray icon is the only way back left";
    EXPECT_TRUE(tray->isChecked());
    // The taskbar entry is put back first, so that the tray icon may go in its turn and the lock
    // is seen from the other side.
    dock->setChecked(true);
    tray->setChecked(false);
    EXPECT_FALSE(dock->isEnabled());

    // A desktop without a tray: the taskbar entry is the way back, whatever was stored.
    trayAvailable = false;
    // This pair is fine on a desktop with a tray, where the icon is the way back. Without a tray
    // it would leave none, so it puts the rule to the test.
    fake.store.setShowInMenuBar(true);
    fake.store.setShowInDock(false);
    // A second window is built now that the tray is gone, and both pointers are looked up again,
    // since the earlier ones belong to the first window.
    SettingsWindow trayless(services());
    dock = control<QCheckBox>(trayless, Setting::showInDock);
    tray = control<QCheckBox>(trayless, Setting::showInMenuBar);
    ASSERT_TRUE(dock && tray);
    // The switch shows what holds, not what is stored: it is checked although the store was just
    // given false.
    EXPECT_TRUE(dock->isChecked());
    EXPECT_FALSE(dock->isEnabled());
    EXPECT_FALSE(tray->isEnabled());
    const QList<QLabel *> labels = trayless.page()->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *label) { return label->text().contains(QStringLiteral("no system tray")); }));
}

// Pruning deletes entries, so it has to follow a real change of the time limit and not the mere
// showing of the page or a repeated choice.
TEST_F(SettingsWindowTest, ClipboardPageShowsOnlyItsSwitchWhileTheManagerIsOffAndPrunesOnlyOnANewChoice)
{
    SettingsWindow window(services());
    window.selectTab(SettingsTab::clipboard);
    auto *enabled = control<QCheckBox>(window, Setting::clipboardEnabled);
    auto *autoDelete = control<QComboBox>(window, Setting::clipboardAutoDelete);
    // A recorder is named after the setting that holds the symbols, clipboardShortcut, although it
    // stores the key record as well.
    auto *recorder = control<ShortcutRecorderView>(window, Setting::clipboardShortcut);
    ASSERT_TRUE(enabled && autoDelete && recorder);
    EXPECT_EQ(prunes, 0) << "showing the page prunes nothing";

    operate(autoDelete, QStringLiteral("1h"));
    EXPECT_EQ(prunes, 1);
    // operate() sends activated() again even though the index has not moved, so the page may well
    // hear of this choice. The count stays at 1 because the value is the same.
    operate(autoDelete, QStringLiteral("1h"));
    EXPECT_EQ(prunes, 1) << "the same choice again";
    // A change that does not come from the picker counts too: the new limit takes the count from 1
    // to 2.
    fake.store.setClipboardAutoDelete(QStringLiteral("never"));
    EXPECT_EQ(prunes, 2);

    enabled->setChecked(false);
    // isHidden() is used because the window itself is not shown here. isVisible() would be false
    // for all of its widgets and could not tell a hidden row from a shown one.
    EXPECT_TRUE(autoDelete->isHidden());
    EXPECT_TRUE(recorder->isHidden());
    EXPECT_FALSE(enabled->isHidden());
    enabled->setChecked(true);
    EXPECT_FALSE(autoDelete->isHidden());
    EXPECT_FALSE(recorder->isHidden());
}

// The notice depends on whether the clipboard service hears of copies made in other programs.
TEST_F(SettingsWindowTest, TheClipboardPageSaysWhenOnlyCopiesMadeInQuilletArrive)
{
    for (const bool everyCopy : {true, false}) {
        SCOPED_TRACE(everyCopy ? "every copy arrives" : "only focused copies");
        clipboardSeesEveryCopy = everyCopy;
        SettingsWindow window(services());
        window.selectTab(SettingsTab::clipboard);
        auto *notice = window.page()->findChild<QLabel *>(QStringLiteral("clipboardFocusedCopiesOnly"));
        // Where copies from elsewhere do arrive, the label must not exist at all; one that is
        // merely hidden would fail here.
        EXPECT_EQ(notice != nullptr, !everyCopy);
        if (notice) {
            // The notice has to name the way out: QT_QPA_PLATFORM=xcb makes Qt use its X11
            // platform plugin.
            EXPECT_TRUE(notice->text().contains(QStringLiteral("QT_QPA_PLATFORM=xcb")));
            EXPECT_FALSE(notice->isHidden());
        }
    }
}

// The text is first checked by itself, with the time passed in, and then in a window, together
// with the timer that keeps it current.
TEST_F(SettingsWindowTest, TheSyncLineSaysHowLongAgoTheLastSyncWasAndRunsItsTimerOnlyWhileSyncIsOn)
{
    struct Case
    {
        // The status comes first, then how many seconds after the sync the text is asked for, then
        // the text expected.
        SyncServiceState status;
        double secondsLater;
        const char *text;
    };
    const Timestamp synced(700000000.0);
    // Below 5 seconds, and also for a sync that seems to lie in the future (-30, a clock set
    // back), the text is "just now". From 5 seconds it counts whole seconds, so 59.9 reads 59s;
    // from 60 whole minutes, so 119 reads 1 min, and an hour stays "60 min". A failure replaces
    // the time, and it also replaces the advice on setting sync up.
    const Case cases[] = {
        {{false, std::nullopt, {}}, 0, "Sync is not set up: add a \"quillet\" entry to ~/.pg_service.conf (README, Syncing scratch tabs)"},
        {{true, std::nullopt, {}}, 0, "Not yet synced"},
        {{true, synced, {}}, 4.9, "Last synced: just now"},
        {{true, synced, {}}, -30, "Last synced: just now"},
        {{true, synced, {}}, 5, "Last synced: 5s ago"},
        {{true, synced, {}}, 59.9, "Last synced: 59s ago"},
        {{true, synced, {}}, 60, "Last synced: 1 min ago"},
        {{true, synced, {}}, 119, "Last synced: 1 min ago"},
        {{true, synced, {}}, 3600, "Last synced: 60 min ago"},
        {{true, synced, QStringLiteral("The server did not answer.")}, 5, "Sync failed: The server did not answer."},
        {{false, std::nullopt, QStringLiteral("The schema is not yours alone.")}, 0,
         "Sync failed: The schema is not yours alone."},
    };
    // The function takes the time as an argument, so the rows need neither a window nor a moving
    // clock.
    for (const Case &c : cases) {
        EXPECT_EQ(GeneralSettingsView::lastSyncedText(c.status, synced.addingSeconds(c.secondsLater)),
                  QString::fromLatin1(c.text));
    }
    // Tabs too large to sync are named below the time, while sync is set up.
    const QStringList tooLarge{QStringLiteral("Huge"), QStringLiteral("Log")};
    // The limit is written with the separators of the current locale, so the expected text has to
    // be built with QLocale as well; a fixed "16,000,000" would fail under other locales.
    EXPECT_EQ(GeneralSettingsView::lastSyncedText({true, synced, {}, tooLarge, 16'000'000}, synced.addingSeconds(5)),
              QStringLiteral("Last synced: 5s ago\nNot synced, longer than %1 characters: \u201cHuge\u201d, \u201cLog\u201d")
                  .arg(QLocale().toString(16'000'000)));
    // The same two tabs are passed in, but where sync is not set up the advice stands alone and
    // they are not named.
    EXPECT_EQ(GeneralSettingsView::lastSyncedText({false, synced, {}, tooLarge, 16'000'000}, synced),
              QStringLiteral("Sync is not set up: add a \"quillet\" entry to ~/.pg_service.conf (README, Syncing scratch tabs)"));
    // A server whose copy this computer made anew says so below the time, before any tab too large.
    const QString madeAnew = QStringLiteral("The sync server no longer held what this computer had synced, so its copy was made"
                                            " anew from this computer: every scratch tab and clipboard text was sent there again.");
    EXPECT_EQ(GeneralSettingsView::lastSyncedText({true, synced, {}, {}, 16'000'000, true}, synced),
              QStringLiteral("Last synced: just now\n") + madeAnew);
    // With both additions the order is fixed: the time, then the copy made anew, then the tabs
    // that are too large, one line for each.
    EXPECT_EQ(GeneralSettingsView::lastSyncedText({true, synced, {}, tooLarge, 16'000'000, true}, synced.addingSeconds(5)),
              QStringLiteral("Last synced: 5s ago\n%1\nNot synced, longer than %2 characters: \u201cHuge\u201d, \u201cLog\u201d")
                  .arg(madeAnew, QLocale().toString(16'000'000)));

    // Status and switch are set before the window is built, so that the General page starts with
    // its sync line shown and its timer running.
    syncStatus = {true, std::nullopt, {}};
    fake.store.setICloudSync(true);
    SettingsWindow window(services());
    // A new window opens on the General page, which is what makes this cast hold.
    auto &general = *qobject_cast<GeneralSettingsView *>(window.page());
    EXPECT_EQ(general.syncLine().text(), QStringLiteral("Not yet synced"));
    EXPECT_TRUE(general.syncLineTimer().isActive());
    // The interval is in milliseconds: the line is brought up to date every 30 seconds.
    EXPECT_EQ(general.syncLineTimer().interval(), 30'000);
    // The manual clock has not moved, so the age of this sync is 0 and the text is "just now". The
    // page learns of the new status through syncStatusChanged(), without waiting for the timer.
    syncStatus.lastSync = clock.now();
    window.syncStatusChanged();
    EXPECT_EQ(general.syncLine().text(), QStringLiteral("Last synced: just now"));

    // Turning sync off has to stop the timer as well as hide the line, or it would go on waking
    // the program for a text that is not shown.
    control<QCheckBox>(window, Setting::icloudSync)->setChecked(false);
    EXPECT_TRUE(general.syncLine().isHidden());
    EXPECT_FALSE(general.syncLineTimer().isActive());
}

namespace {

// A key event as the X server delivers it: Qt's key and modifiers and the keysym.
void sendKey(QWidget *target, int key, Qt::KeyboardModifiers modifiers, quint32 keysym, QEvent::Type type = QEvent::KeyPress)
{
    // Qt carries the keysym as the native virtual key. The scan code and the native modifiers, on
    // either side of it, are left at 0, so a test cannot depend on them.
    QKeyEvent event(type, key, modifiers, 0, keysym, 0);
    // sendEvent() delivers at once and needs no keyboard focus, so what the key did can be checked
    // on the next line.
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// One recording gives three forms of the same keys: the symbols and the key record, both stored,
// and the Linux names on the button. The test follows them through a combination, a triple tap, a
// cancelled recording and a clearing.
TEST_F(SettingsWindowTest, TheRecorderStoresTheSymbolsAndTheRecordAndShowsTheKeysByTheirLinuxNames)
{
    SettingsWindow window(services());
    auto *recorder = control<ShortcutRecorderView>(window, Setting::shortcut);
    ASSERT_TRUE(recorder);
    // The stored default reads as the key it stands for.
    EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Left Alt \u00d73"));

    recorder->recordButton()->click();
    ASSERT_TRUE(recorder->isRecording());
    // One call and no more: the shortcuts are suspended when the recording starts.
    EXPECT_EQ(suspensions, std::vector<bool>{true});
    EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Press keys..."));
    // Keys are the recorder's while it records: no menu command sees them.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_W, Qt::ControlModifier, 0, XK_w, 0);
    // Qt creates events as accepted. Ignoring this one first makes sure that a later "accepted"
    // was said by a widget that received it.
    override.ignore();
    QCoreApplication::sendEvent(recorder, &override);
    EXPECT_TRUE(override.isAccepted());

    // A key without a modifier leaves the recorder waiting: it neither stores the key nor ends the
    // recording.
    sendKey(recorder, Qt::Key_A, Qt::NoModifier, XK_a);
    EXPECT_TRUE(recorder->isRecording()) << "a plain letter is no shortcut";
    sendKey(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, XK_k);
    EXPECT_FALSE(recorder->isRecording());
    // The shortcuts must come back when the recording ends, or they would stay suspended after the
    // window is closed.
    EXPECT_EQ(suspensions, (std::vector<bool>{true, false}));
    // The symbols are those for Control and Option, which the button shows as Ctrl and Alt. The
    // key record holds the same two modifiers and the code 40 for K.
    EXPECT_EQ(fake.store.shortcut(), QStringLiteral("\u2303\u2325K"));
    EXPECT_EQ(fake.store.shortcutKeys(), ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 40));
    EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Ctrl+Alt+K"));

    // Three taps of the right Alt key, told from the left one by the keysym.
    recorder->recordButton()->click();
    // Three presses in a row, with no releases between them and no waiting, are enough for a
    // triple tap.
    for (int tap = 0; tap < 3; ++tap)
        sendKey(recorder, Qt::Key_Alt, Qt::AltModifier, XK_Alt_R);
    EXPECT_EQ(fake.store.shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("right-option")));
    EXPECT_EQ(fake.store.shortcut(), QStringLiteral("\u2325\u2325\u2325 R"));
    EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Right Alt \u00d73"));

    // Escape cancels and keeps what was there.
    recorder->recordButton()->click();
    // Escape is not taken as a key to record. It ends the recording and, like a finished one,
    // lifts the suspension.
    sendKey(recorder, Qt::Key_Escape, Qt::NoModifier, XK_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(suspensions.back(), false);
    EXPECT_EQ(fake.store.shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("right-option")));

    recorder->clearButton()->click();
    // Clearing empties both stored forms, and the saved record is removed rather than written as
    // an empty value.
    EXPECT_EQ(fake.store.shortcut(), QString());
    EXPECT_FALSE(fake.store.shortcutKeys().has_value());
    EXPECT_FALSE(fake.defaults.contains(QStringLiteral("shortcutKeys")));
    EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Click to record"));
    // With nothing stored there is nothing to clear, so the button goes as well.
    EXPECT_TRUE(recorder->clearButton()->isHidden());
}

// A recorded combination has to be asked of the desktop, and a refusal must leave the symbols and
// the key record as they were, both of them.
TEST_F(SettingsWindowTest, ACombinationTheDesktopWillNotGiveIsReportedAndTheOldShortcutKept)
{
    SettingsWindow window(services());
    auto *recorder = control<ShortcutRecorderView>(window, Setting::shortcut);
    ASSERT_TRUE(recorder);
    // From here on the binding service answers Taken, as if another program held the keys.
    shortcutTaken = true;
    recorder->recordButton()->click();
    sendKey(recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, XK_j);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(fake.store.shortcut(), QStringLiteral("\u2325\u2325\u2325 L"));
    EXPECT_EQ(fake.store.shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    EXPECT_TRUE(recorder->showsProblem());
    // The message names the keys that were refused, not those that were kept, so the user can tell
    // which attempt it is about.
    EXPECT_TRUE(recorder->messageLabel()->text().contains(QStringLiteral("Ctrl+Alt+J"))) << qPrintable(recorder->messageLabel()->text());

    // The next recording starts with the hint again.
    shortcutTaken = false;
    // Starting again is enough to drop the old problem; the new keys have not been pressed yet.
    recorder->recordButton()->click();
    EXPECT_FALSE(recorder->showsProblem());
    EXPECT_TRUE(recorder->messageLabel()->text().contains(QStringLiteral("triple-tap")));
}

// A Wayland session gives no program the keys pressed in another: the first run's triple tap
// of Left Alt could never fire there, and neither could any other.
TEST_F(SettingsWindowTest, WhereTripleTapsCannotFireTheRowsSaySoAndOfferACombinationOrTheDesktopsCommand)
{
    // Set before the window is built, so that the default triple tap is a problem from the start,
    // with no recording made.
    tapsDetected = false;
    SettingsWindow window(services());
    auto *recorder = control<ShortcutRecorderView>(window, Setting::shortcut);
    ASSERT_TRUE(recorder);
    // The text is read anew at each call, because it changes as the test records and clears.
    const auto message = [&] { return recorder->messageLabel()->text(); };
    EXPECT_TRUE(recorder->showsProblem());
    EXPECT_TRUE(message().contains(QStringLiteral("Left Alt \u00d73 does nothing in a Wayland session"))) << qPrintable(message());
    EXPECT_TRUE(message().contains(QStringLiteral("key combination"))) << qPrintable(message());
    EXPECT_TRUE(message().contains(QStringLiteral("\"quillet --toggle\""))) << qPrintable(message());

    // A combination works: the hint offers no triple taps.
    recorder->recordButton()->click();
    // The same row without its problem: a combination is active, so what remains is a hint, and it
    // must not suggest what cannot work here.
    sendKey(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, XK_k);
    EXPECT_FALSE(recorder->showsProblem());
    EXPECT_FALSE(message().contains(QStringLiteral("triple-tap"))) << qPrintable(message());
    EXPECT_TRUE(message().contains(QStringLiteral("cannot work in a Wayland session"))) << qPrintable(message());

    // The clipboard's row names its own command.
    fake.store.setClipboardShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("right-shift")));
    window.selectTab(SettingsTab::clipboard);
    auto *clipboard = control<ShortcutRecorderView>(window, Setting::clipboardShortcut);
    ASSERT_TRUE(clipboard);
    EXPECT_TRUE(clipboard->showsProblem());
    EXPECT_TRUE(clipboard->messageLabel()->text().contains(QStringLiteral("\"quillet --clipboard\"")))
        << qPrintable(clipboard->messageLabel()->text());
    // No shortcut is not a problem: the warning is about stored keys that do nothing.
    clipboard->clearButton()->click();
    EXPECT_FALSE(clipboard->showsProblem());

    // Where taps can fire, the default is no problem.
    tapsDetected = true;
    // A new window takes in the changed flag from its start; the first one was built for a session
    // without taps.
    SettingsWindow x11(services());
    auto *onX11 = control<ShortcutRecorderView>(x11, Setting::shortcut);
    ASSERT_TRUE(onX11);
    // The first part of the test left Ctrl+Alt+K in the store that both windows share, so the
    // default is put back. The open recorder has to follow this change.
    fake.store.setShortcutKeys(ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    EXPECT_FALSE(onX11->showsProblem());
    EXPECT_TRUE(onX11->messageLabel()->text().contains(QStringLiteral("triple-tap")));
}

TEST_F(SettingsWindowTest, ACombinationWithAKeyTheKeyboardLacksIsNotKeptAndTheRowSaysSo)
{
    // Only the main shortcut gets this answer. It is a different refusal from Taken, with a text
    // of its own.
    bindings[Setting::shortcutKeys] = {HotkeyBinding::State::NoSuchKey};
    SettingsWindow window(services());
    auto *recorder = control<ShortcutRecorderView>(window, Setting::shortcut);
    ASSERT_TRUE(recorder);
    recorder->recordButton()->click();
    sendKey(recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, XK_j);
    // As with taken keys, the default triple tap is still what is stored.
    EXPECT_EQ(fake.store.shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    const QString message = recorder->messageLabel()->text();
    EXPECT_TRUE(recorder->showsProblem());
    EXPECT_TRUE(message.contains(QStringLiteral("no key for Ctrl+Alt+J"))) << qPrintable(message);
    // The message for taken keys blames another program, which would send the user looking for one
    // that does not exist.
    EXPECT_FALSE(message.contains(QStringLiteral("Another program"))) << qPrintable(message);
}

// Wayland desktops without a shortcut portal (sway, weston, mutter) give applications no global
// shortcuts at all: no combination is "taken" there, and none does anything.
TEST_F(SettingsWindowTest, WhereTheDesktopOffersNoGlobalShortcutsTheRowsSaySoAndPointToItsKeyboardSettings)
{
    tapsDetected = false;
    // Both shortcuts get the same answer, as it is about the desktop and not about certain keys.
    bindings[Setting::shortcutKeys] = {HotkeyBinding::State::NoShortcuts};
    bindings[Setting::clipboardShortcutKeys] = {HotkeyBinding::State::NoShortcuts};
    SettingsWindow window(services());
    auto *recorder = control<ShortcutRecorderView>(window, Setting::shortcut);
    ASSERT_TRUE(recorder);
    const auto message = [&] { return recorder->messageLabel()->text(); };
    // The first run's triple tap: no key combination would do better here.
    EXPECT_TRUE(recorder->showsProblem());
    EXPECT_TRUE(message().contains(QStringLiteral("Left Alt \u00d73 does nothing on this desktop"))) << qPrintable(message());
    EXPECT_TRUE(message().contains(QStringLiteral("no global shortcuts"))) << qPrintable(message());
    EXPECT_TRUE(message().contains(QStringLiteral("\"quillet --toggle\" to keys in the desktop's own keyboard settings")))
        << qPrintable(message());
    // Where just the triple taps are missing, the row advises recording a combination. Here that
    // would not help, so this advice has to be gone.
    EXPECT_FALSE(message().contains(QStringLiteral("Record a key combination"))) << qPrintable(message());

    // A combination is kept (it works in an X11 session), and shown as doing nothing here.
    recorder->recordButton()->click();
    sendKey(recorder, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, XK_k);
    // This answer differs from Taken and NoSuchKey, which throw the new keys away: they are
    // stored, and the row carries the warning.
    EXPECT_EQ(fake.store.shortcutKeys(), ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 40));
    EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(recorder->showsProblem());
    EXPECT_TRUE(message().contains(QStringLiteral("Ctrl+Alt+K does nothing on this desktop"))) << qPrintable(message());
    EXPECT_FALSE(message().contains(QStringLiteral("Another program"))) << qPrintable(message());

    // Without a shortcut, the hint says the same before anything is recorded.
    recorder->clearButton()->click();
    // With nothing stored there are no keys that fail, so the text is a hint and no longer a
    // problem.
    EXPECT_FALSE(recorder->showsProblem());
    EXPECT_TRUE(message().contains(QStringLiteral("no global shortcuts"))) << qPrintable(message());
    EXPECT_TRUE(message().contains(QStringLiteral("\"quillet --toggle\""))) << qPrintable(message());

    // The code 9 stands for V, so this is Ctrl+Alt+V, stored before the clipboard page is opened.
    fake.store.setClipboardShortcutKeys(ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 9));
    window.selectTab(SettingsTab::clipboard);
    auto *clipboard = control<ShortcutRecorderView>(window, Setting::clipboardShortcut);
    ASSERT_TRUE(clipboard);
    EXPECT_TRUE(clipboard->showsProblem());
    EXPECT_TRUE(clipboard->messageLabel()->text().contains(QStringLiteral("\"quillet --clipboard\"")))
        << qPrintable(clipboard->messageLabel()->text());
}

// Where a shortcut portal binds the keys (KDE Plasma), the desktop has the last word: it may
// keep the keys it took first, or bind none, and may answer only after the recording.
TEST_F(SettingsWindowTest, TheRowShowsTheKeysTheDesktopBoundOrThatItBoundNoneAndWhereToChangeThem)
{
    tapsDetected = false;
    fake.store.setShortcutKeys(ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 40));
    // While the desktop has not answered, the row shows the stored keys and reports no problem.
    bindings[Setting::shortcutKeys] = {HotkeyBinding::State::Pending};
    SettingsWindow window(services());
    auto *recorder = control<ShortcutRecorderView>(window, Setting::shortcut);
    ASSERT_TRUE(recorder);
    const auto message = [&] { return recorder->messageLabel()->text(); };
    EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_FALSE(recorder->showsProblem());

    // Recorded anew, the desktop keeps the keys it bound first.
    recorder->recordButton()->click();
    // The binding is still pending, so the new keys are stored and shown for now; J has the code
    // 38.
    sendKey(recorder, Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, XK_j);
    EXPECT_EQ(fake.store.shortcutKeys(), ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 38));
    EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Ctrl+Alt+J")) << "the desktop has not answered yet";
    // The second value holds the keys that the desktop really bound. They now differ from the
    // stored ones, J in the store and K on the desktop, and the button shows the desktop's.
    bindings[Setting::shortcutKeys] = {HotkeyBinding::State::Active, QStringLiteral("Ctrl+Alt+K")};
    // The row asks for the binding again when it is told to; changing the map by itself would not
    // alter what it shows.
    window.shortcutBindingsChanged();
    EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_FALSE(recorder->showsProblem());
    EXPECT_TRUE(message().contains(QStringLiteral("The desktop bound this shortcut to Ctrl+Alt+K"))) << qPrintable(message());
    EXPECT_TRUE(message().contains(QStringLiteral("System Settings, Shortcuts"))) << qPrintable(message());

    // Bound to nothing: no keys that do nothing are shown.
    bindings[Setting::shortcutKeys] = {HotkeyBinding::State::NotBound};
    // The button says "Not bound" but the message names Ctrl+Alt+J, the stored keys, since those
    // are what the desktop was asked for.
    window.shortcutBindingsChanged();
    EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Not bound"));
    EXPECT_TRUE(recorder->showsProblem());
    EXPECT_TRUE(message().contains(QStringLiteral("did not bind Ctrl+Alt+J"))) << qPrintable(message());
    EXPECT_TRUE(message().contains(QStringLiteral("System Settings, Shortcuts"))) << qPrintable(message());
    EXPECT_TRUE(message().contains(QStringLiteral("\"quillet --toggle\""))) << qPrintable(message());
    EXPECT_FALSE(recorder->clearButton()->isHidden()) << "the stored shortcut can still be cleared";
}

// A desktop whose shortcut portal does not take the shortcut at all (outside Plasma, where
// xdg-desktop-portal falls back to KDE's portal, which refuses every session): its shortcut
// settings have nothing to show, so the row says what the desktop answered and offers the
// command to bind instead, for each of the two shortcuts.
TEST_F(SettingsWindowTest, ARowTheDesktopDidNotTakeOffersTheCommandToBind)
{
    // Everything is in place before the window is built, so the rows have to be right when first
    // shown, without a recording or a change.
    tapsDetected = false;
    fake.store.setShortcutKeys(ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 40));
    fake.store.setClipboardShortcutKeys(ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 9));
    bindings[Setting::shortcutKeys] = {HotkeyBinding::State::Refused};
    bindings[Setting::clipboardShortcutKeys] = {HotkeyBinding::State::Refused};
    SettingsWindow window(services());
    const struct
    {
        SettingsTab tab;
        // The setting that the recorder is named after, used to find it on its page.
        Setting symbols;
        const char *keys;
        const char *command;
    } rows[] = {
        {SettingsTab::general, Setting::shortcut, "Ctrl+Alt+K", "\"quillet --toggle\""},
        {SettingsTab::clipboard, Setting::clipboardShortcut, "Ctrl+Alt+V", "\"quillet --clipboard\""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        window.selectTab(row.tab);
        auto *recorder = control<ShortcutRecorderView>(window, row.symbols);
        ASSERT_TRUE(recorder);
        const QString message = recorder->messageLabel()->text();
        // As with NotBound, the button does not show keys that do nothing; the message names them
        // instead.
        EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Not bound"));
        EXPECT_TRUE(recorder->showsProblem());
        EXPECT_TRUE(message.contains(QStringLiteral("did not take %1").arg(QLatin1String(row.keys)))) << qPrintable(message);
        EXPECT_TRUE(message.contains(QLatin1String(row.command))) << qPrintable(message);
        EXPECT_FALSE(message.contains(QStringLiteral("KDE Plasma"))) << qPrintable(message);
    }
}

// While the desktop's shortcut portal is gone (it ended or crashed), neither shortcut works:
// each row says so, without the keys the desktop had bound, until the portal is back and has
// bound them again.
TEST_F(SettingsWindowTest, WhileTheShortcutPortalIsGoneTheRowsSaySoUntilItHasBoundTheShortcutsAgain)
{
    tapsDetected = false;
    fake.store.setShortcutKeys(ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 40));
    fake.store.setClipboardShortcutKeys(ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 9));
    // The desktop's keys are chosen to differ from the stored Ctrl+Alt ones, so each text shows
    // which of the two it was made from.
    bindings[Setting::shortcutKeys] = {HotkeyBinding::State::Active, QStringLiteral("Meta+K")};
    bindings[Setting::clipboardShortcutKeys] = {HotkeyBinding::State::Active, QStringLiteral("Meta+V")};
    SettingsWindow window(services());
    const struct
    {
        SettingsTab tab;
        // Two settings for each shortcut: this one finds the recorder on the page, and the next is
        // the one under which the binding is answered.
        Setting symbols;
        Setting keys;
        const char *stored;
        const char *desktopKeys;
    } rows[] = {
        {SettingsTab::general, Setting::shortcut, Setting::shortcutKeys, "Ctrl+Alt+K", "Meta+K"},
        {SettingsTab::clipboard, Setting::clipboardShortcut, Setting::clipboardShortcutKeys, "Ctrl+Alt+V", "Meta+V"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.stored);
        window.selectTab(row.tab);
        auto *recorder = control<ShortcutRecorderView>(window, row.symbols);
        ASSERT_TRUE(recorder);
        const auto message = [&] { return recorder->messageLabel()->text(); };
        EXPECT_EQ(recorder->recordButton()->text(), QLatin1String(row.desktopKeys));

        // The answer changes while the window is open, and the row must take it in without being
        // rebuilt.
        bindings[row.keys] = {HotkeyBinding::State::PortalGone};
        window.shortcutBindingsChanged();
        EXPECT_EQ(recorder->recordButton()->text(), QStringLiteral("Not bound"));
        EXPECT_TRUE(recorder->showsProblem());
        // The message names the stored keys, which outlive the portal. Those the desktop had bound
        // are checked to be gone from it below.
        EXPECT_TRUE(message().contains(QStringLiteral("shortcut portal has stopped, so %1 does nothing").arg(QLatin1String(row.stored))))
            << qPrintable(message());
        EXPECT_FALSE(message().contains(QLatin1String(row.desktopKeys))) << qPrintable(message());

        // The portal is back with the same keys, and one more notice brings the row to its first
        // state: the desktop's keys and no problem.
        bindings[row.keys] = {HotkeyBinding::State::Active, QLatin1String(row.desktopKeys)};
        window.shortcutBindingsChanged();
        EXPECT_EQ(recorder->recordButton()->text(), QLatin1String(row.desktopKeys));
        EXPECT_FALSE(recorder->showsProblem()) << qPrintable(message());
    }
}

// The desktop answers about the shortcuts after the window has opened (KWin's portal: bound to
// no keys), and the General page grows taller: it scrolls up and down, never sideways too.
TEST_F(SettingsWindowTest, APageThatGrowsWhenTheDesktopAnswersScrollsOnlyUpAndDown)
{
    tapsDetected = false;
    // Pending answers give short texts, so the page starts at a size from which it can grow.
    bindings[Setting::shortcutKeys] = {HotkeyBinding::State::Pending};
    bindings[Setting::clipboardShortcutKeys] = {HotkeyBinding::State::Pending};
    SettingsWindow window(services());
    window.show();
    auto *detail = window.findChild<QScrollArea *>();
    ASSERT_TRUE(detail);
    // The page must first be laid out at the full width. The test is about what happens to a
    // settled page when its text grows.
    ASSERT_TRUE(test::waitUntil([&] { return window.page()->width() == detail->viewport()->width(); }));
    bindings[Setting::shortcutKeys] = {HotkeyBinding::State::NotBound};
    bindings[Setting::clipboardShortcutKeys] = {HotkeyBinding::State::NotBound};
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::clipboard}) {
        window.selectTab(tab);
        // This rewrites the texts from the new answers, so it has to come before they are
        // lengthened; the other way round it could put the short ones back.
        window.shortcutBindingsChanged();
        // Taller than the window, as the longest texts of a desktop may make it.
        for (ShortcutRecorderView *recorder : window.page()->findChildren<ShortcutRecorderView *>()) {
            QLabel *text = recorder->messageLabel();
            // Four times the text makes the row tall enough to overflow the window.
            text->setText(text->text() + u' ' + text->text() + u' ' + text->text() + u' ' + text->text());
        }
        QWidget *page = window.page();
        // A vertical scroll bar takes its width from the view. Waiting for the bar alone would be
        // too early: the page must also have shrunk to the narrower view, or it would stick out at
        // the side and bring up the horizontal bar.
        ASSERT_TRUE(test::waitUntil([&] {
            QCoreApplication::processEvents();
            return detail->verticalScrollBar()->isVisible() && page->width() == detail->viewport()->width();
        })) << SettingsTabs::info(tab).rawValue << " does not scroll";
        EXPECT_FALSE(detail->horizontalScrollBar()->isVisible()) << SettingsTabs::info(tab).rawValue << " scrolls sideways";
    }
}

// A command that the row asks to bind in the desktop stays on one line at every width that
// has room for it; the rest of the text wraps around it.
TEST_F(SettingsWindowTest, ACommandInARowsHintStaysOnOneLine)
{
    // Each row sets up one situation in which the hint contains a command. In the last one triple
    // taps do work, so the command is there because the desktop offers no shortcuts.
    struct Case
    {
        const char *name;
        SettingsTab tab;
        Setting shortcut;
        bool tapsDetected;
        HotkeyBinding::State state;
        const char *command;
    };
    const Case cases[] = {
        {"no triple taps, show/hide", SettingsTab::general, Setting::shortcut, false, HotkeyBinding::State::Active,
         "\"quillet --toggle\""},
        {"no triple taps, clipboard", SettingsTab::clipboard, Setting::clipboardShortcut, false,
         HotkeyBinding::State::Active, "\"quillet --clipboard\""},
        {"no global shortcuts, clipboard", SettingsTab::clipboard, Setting::clipboardShortcut, true,
         HotkeyBinding::State::NoShortcuts, "\"quillet --clipboard\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tapsDetected = c.tapsDetected;
        // Both stored forms are emptied, so that the row shows its hint and not a text about
        // recorded keys.
        fake.store.setValue(c.shortcut, QString());
        fake.store.setValue(c.shortcut == Setting::shortcut ? Setting::shortcutKeys : Setting::clipboardShortcutKeys, QVariant());
        bindings[Setting::shortcutKeys] = {c.state};
        bindings[Setting::clipboardShortcutKeys] = {c.state};
        SettingsWindow window(services());
        window.selectTab(c.tab);
        auto *recorder = control<ShortcutRecorderView>(window, c.shortcut);
        ASSERT_TRUE(recorder);
        // The cast makes sure that the row uses the label that can report the lines it has drawn;
        // a plain QLabel does not tell how it wrapped.
        auto *hint = qobject_cast<DescriptionLabel *>(recorder->messageLabel());
        ASSERT_TRUE(hint);
        const QString command = QString::fromLatin1(c.command);
        ASSERT_TRUE(hint->text().contains(command)) << qPrintable(hint->text());
        // The narrowest width tried has room for the command and two pixels more. Below it the
        // command could not stay whole.
        const int commandWidth = QFontMetrics(hint->font()).horizontalAdvance(command) + 2;
        int widthsThatSplitPlainText = 0;
        // Widths up to four times the command's, in steps of 3 px, move the line breaks through
        // the text, so that at some of them a break would fall inside the command.
        for (int width = commandWidth; width < 4 * commandWidth; width += 3) {
            // The height is set for the same width, as the wrapped text needs more lines the
            // narrower it gets.
            hint->resize(width, hint->heightForWidth(width));
            const QStringList lines = hint->shownLines();
            EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(command); }))
                << "at " << width << " px: " << qPrintable(lines.join(u'|'));
            // Line breaks may swallow spaces, so the two texts are compared with all spaces taken
            // out. This catches words lost or repeated at a break.
            EXPECT_EQ(lines.join(QString()).simplified().remove(u' '), hint->text().simplified().remove(u' '))
                << "the shown text is the text";
            // The text as a plain label would wrap it, to be sure that the widths are ones where
            // it falls apart.
            QTextLayout plain(hint->text(), hint->font());
            plain.setTextOption(QTextOption(Qt::AlignLeft));
            plain.beginLayout();
            QStringList plainLines;
            // createLine() gives an invalid line once the text is used up, which ends the loop.
            for (QTextLine line = plain.createLine(); line.isValid(); line = plain.createLine()) {
                // Setting the width is what breaks the line, so it has to come before its start
                // and length are read.
                line.setLineWidth(width);
                plainLines.append(hint->text().mid(line.textStart(), line.textLength()));
            }
            plain.endLayout();
            // Counts the widths at which no line of the plain wrapping holds the whole command.
            if (std::none_of(plainLines.cbegin(), plainLines.cend(), [&](const QString &line) { return line.contains(command); }))
                ++widthsThatSplitPlainText;
        }
        // If plain wrapping had kept the command whole at every width tried, the checks above
        // would pass with any label and prove nothing.
        EXPECT_GT(widthsThatSplitPlainText, 0) << "no width tried splits the command";
    }
}
