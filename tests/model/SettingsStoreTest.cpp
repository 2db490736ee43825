/*
 * Checks how settings are loaded from stored preferences, how setters write them back, and which
 * notifications and service calls go with that. The fixture gives each store the same in-memory
 * preferences, login item, notification center and cloud sync, so a test plants values, makes the
 * store, acts on it and then inspects those collaborators. Planting has to come first, because
 * settings are loaded while the store is constructed. Numbers come in two forms throughout: the
 * value as held, and the bounded value that readers use. The last two tests work without the
 * fixture, on font choices and on a real preferences file.
 */
#include "model/SettingsStore.h"

#include "fakes/FakeCloudSync.h"
#include "fakes/FakeLoginItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/preferences/JsonFileUserDefaults.h"
#include "platform/preferences/UserDefaults.h"

#include <QFontDatabase>
#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace quillet;

namespace {

// The collaborators are members, so they outlive the stores made in a test body, and a second
// store in the same test sees what the first one left behind.
class SettingsStoreTest : public ::testing::Test
{
protected:
    // The observer is added after construction, so posts counts only what happens once loading is
    // over. Every call adds an observer again; tests that check posts do so before making a second
    // store.
    std::unique_ptr<SettingsStore> makeStore()
    {
        auto store = std::make_unique<SettingsStore>(
            SettingsStore::Dependencies{defaults, loginItem, notifications, cloudSync});
        notifications.addObserver(notifications::settingsChanged, &observer, [this](const Notification &) { ++posts; });
        writesAfterLoad = defaults.writeCount();
        return store;
    }

    MemoryUserDefaults defaults;
    test::FakeLoginItem loginItem;
    NotificationCenter notifications;
    test::FakeCloudSync cloudSync;
    QObject observer;
    int posts = 0;
    int writesAfterLoad = 0;
};

} // namespace

TEST_F(SettingsStoreTest, EmptyPreferencesGiveTheDefaultsWithoutWritingOrPosting)
{
    int postsDuringLoad = 0;
    // Registered before the store exists, because the fixture's own counter starts too late to
    // notice a post made during loading.
    notifications.addObserver(notifications::settingsChanged, &observer, [&](const Notification &) { ++postsDuringLoad; });
    auto store = makeStore();

    EXPECT_FALSE(store->launchAtLogin());
    EXPECT_EQ(store->shortcut(), QStringLiteral("⌥⌥⌥ L"));
    // No record is stored, so this one is derived from the default shortcut text. A triple tap
    // carries no key combination, hence the zero modifiers and key code.
    EXPECT_EQ(store->shortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("left-option")));
    EXPECT_EQ(store->shortcutKeys()->modifiers, 0u);
    EXPECT_EQ(store->shortcutKeys()->keyCode, 0u);
    EXPECT_EQ(store->editorFontName(), QStringLiteral("System Mono"));
    EXPECT_EQ(store->editorFontSize(), 14.0);
    EXPECT_EQ(store->appearanceOverride(), QStringLiteral("system"));
    EXPECT_EQ(store->syntaxTheme(), QStringLiteral("quillet"));
    EXPECT_TRUE(store->showInDock());
    EXPECT_TRUE(store->showInMenuBar());
    EXPECT_FALSE(store->newTabOnLaunch());
    EXPECT_TRUE(store->showLineNumbers());
    EXPECT_FALSE(store->highlightCurrentLine());
    EXPECT_TRUE(store->indentUsingSpaces());
    EXPECT_EQ(store->tabWidth(), 4);
    EXPECT_TRUE(store->wordWrap());
    EXPECT_TRUE(store->bulletListsEnabled());
    EXPECT_TRUE(store->numberedListsEnabled());
    EXPECT_TRUE(store->checklistsEnabled());
    EXPECT_TRUE(store->clickableLinks());
    EXPECT_TRUE(store->spellChecking());
    EXPECT_EQ(store->lineSpacing(), 1.0);
    EXPECT_EQ(store->letterSpacing(), 0.0);
    EXPECT_TRUE(store->icloudSync()); // a missing switch reads as on
    EXPECT_TRUE(store->clipboardEnabled());
    EXPECT_EQ(store->clipboardShortcut(), QString());
    EXPECT_FALSE(store->clipboardShortcutKeys().has_value());
    EXPECT_EQ(store->clipboardViewMode(), QStringLiteral("grid"));
    EXPECT_EQ(store->clipboardPreviewLines(), 5);
    EXPECT_EQ(store->clipboardFontSize(), 11.0);
    EXPECT_EQ(store->clipboardClickAction(), QStringLiteral("copy"));
    EXPECT_EQ(store->clipboardAutoDelete(), QStringLiteral("never"));

    // Defaults stay in memory. Writing them during load would turn them into stored choices that a
    // later change of a default could no longer reach.
    EXPECT_TRUE(defaults.values().isEmpty());
    EXPECT_EQ(postsDuringLoad, 0);
    // Sync reads as on, yet loading does not start it; calls to the service belong to the setter.
    EXPECT_EQ(cloudSync.startCalls + cloudSync.stopCalls, 0);
}

TEST_F(SettingsStoreTest, OutOfRangeNumbersLoadAsTheirDefaultsExceptLetterSpacing)
{
    defaults.setDouble(QStringLiteral("editorFontSize"), -3);
    defaults.setInteger(QStringLiteral("tabWidth"), 0);
    defaults.setDouble(QStringLiteral("lineSpacing"), 0);
    defaults.setInteger(QStringLiteral("clipboardPreviewLines"), 0);
    defaults.setDouble(QStringLiteral("clipboardFontSize"), -1);
    // Zero and negative numbers make no sense for the five settings above and give way to the
    // default, while negative letter spacing is a real choice that draws letters closer, so it is
    // kept.
    defaults.setDouble(QStringLiteral("letterSpacing"), -2.5);
    auto store = makeStore();
    EXPECT_EQ(store->editorFontSize(), 14.0);
    EXPECT_EQ(store->tabWidth(), 4);
    EXPECT_EQ(store->lineSpacing(), 1.0);
    EXPECT_EQ(store->clipboardPreviewLines(), 5);
    EXPECT_EQ(store->clipboardFontSize(), 11.0);
    EXPECT_EQ(store->letterSpacing(), -2.5);
}

// Each row stores one value (an invalid QVariant: nothing) under the setting's key and checks
// the loaded value and, for numbers, the value readers use.
TEST_F(SettingsStoreTest, EachSettingLoadsMissingWrongTypedAndOutOfRangeValuesByItsRule)
{
    struct Case
    {
        Setting setting;
        QVariant stored;
        QVariant loaded;
        // The bounded number from usableNumber(), or nothing for settings that are not numbers.
        std::optional<double> usable = std::nullopt;
    };
    const QString altTaps = QStringLiteral("⌥⌥⌥ L");
    // Loading replaces a value that cannot be meant, such as -3 for a font size, but keeps one
    // that is merely extreme: 500 loads as 500 and is only limited to 288 when used. A tab width
    // of 5000000000 does not fit an int and stops at the largest one; plain truncation would give
    // 705032704. Switches follow their default: one that is on ignores the number 0 and the text
    // "no", one that is off accepts "yes" and 2 as true.
    const Case cases[] = {
        {Setting::shortcut, {}, altTaps},
        {Setting::shortcut, 7, QStringLiteral("7")},
        {Setting::editorFontName, {}, QStringLiteral("System Mono")},
        {Setting::editorFontSize, {}, 14.0, 14.0},
        {Setting::editorFontSize, -3.0, 14.0, 14.0},
        {Setting::editorFontSize, QStringLiteral("huge"), 14.0, 14.0},
        {Setting::editorFontSize, 500.0, 500.0, 288.0},
        {Setting::editorFontSize, 2.0, 2.0, 4.0},
        {Setting::appearanceOverride, {}, QStringLiteral("system")},
        {Setting::syntaxTheme, QStringLiteral("Atom One"), QStringLiteral("quillet")},
        {Setting::syntaxTheme, true, QStringLiteral("quillet")},
        {Setting::showInDock, QStringLiteral("no"), true},
        {Setting::showInMenuBar, false, false},
        {Setting::newTabOnLaunch, {}, false},
        {Setting::newTabOnLaunch, QStringLiteral("yes"), true},
        {Setting::showLineNumbers, qint64(0), true},
        {Setting::highlightCurrentLine, qint64(2), true},
        {Setting::indentUsingSpaces, {}, true},
        {Setting::tabWidth, {}, 4, 4.0},
        {Setting::tabWidth, qint64(0), 4, 4.0},
        {Setting::tabWidth, QStringLiteral("3"), 3, 3.0},
        {Setting::tabWidth, qint64(5'000'000'000), std::numeric_limits<int>::max(), 16.0},
        {Setting::wordWrap, QStringLiteral("false"), true},
        {Setting::spellChecking, false, false},
        {Setting::lineSpacing, {}, 1.0, 1.0},
        {Setting::lineSpacing, 0.0, 1.0, 1.0},
        {Setting::lineSpacing, 40.0, 40.0, 10.0},
        {Setting::letterSpacing, {}, 0.0, 0.0},
        {Setting::letterSpacing, -2.5, -2.5, -2.5},
        {Setting::letterSpacing, -80.0, -80.0, -50.0},
        {Setting::icloudSync, {}, true},
        {Setting::icloudSync, qint64(0), true},
        {Setting::clipboardEnabled, false, false},
        {Setting::clipboardShortcut, {}, QString()},
        {Setting::clipboardShortcutKeys, QByteArray("{\"keyCode\":3}"), QVariant()},
        {Setting::clipboardShortcutKeys, QStringLiteral("not data"), QVariant()},
        {Setting::clipboardViewMode, {}, QStringLiteral("grid")},
        {Setting::clipboardPreviewLines, {}, 5, 5.0},
        {Setting::clipboardPreviewLines, qint64(-4), 5, 5.0},
        {Setting::clipboardPreviewLines, qint64(900), 900, 200.0},
        {Setting::clipboardFontSize, -1.0, 11.0, 11.0},
        {Setting::clipboardFontSize, 1000.0, 1000.0, 288.0},
        {Setting::clipboardClickAction, {}, QStringLiteral("copy")},
        {Setting::clipboardAutoDelete, {}, QStringLiteral("never")},
    };
    for (const Case &c : cases) {
        const QString key = SettingDefinition::of(c.setting).key;
        // Adds the key and stored value to any failure below, since all rows share the same check
        // lines.
        SCOPED_TRACE(qPrintable(key + u' ' + c.stored.toString()));
        // Fresh preferences for each row, so a value stored by one row cannot reach the next.
        MemoryUserDefaults stored;
        if (c.stored.isValid())
            stored.setObject(key, c.stored);
        SettingsStore store({stored, loginItem, notifications, cloudSync});
        EXPECT_EQ(store.value(c.setting), c.loaded);
        if (c.usable) {
            EXPECT_EQ(store.usableNumber(c.setting), *c.usable);
        }
    }
}

TEST_F(SettingsStoreTest, NumbersStoredAsOtherTypesAreConverted)
{
    defaults.setString(QStringLiteral("tabWidth"), QStringLiteral("2"));
    defaults.setInteger(QStringLiteral("editorFontSize"), 16);
    // Text that is no number ends like an out-of-range one, at the default of 1.0, whereas "2"
    // above is converted.
    defaults.setString(QStringLiteral("lineSpacing"), QStringLiteral("wide"));
    auto store = makeStore();
    EXPECT_EQ(store->tabWidth(), 2);
    EXPECT_EQ(store->editorFontSize(), 16.0);
    EXPECT_EQ(store->lineSpacing(), 1.0);
}

// Which rule applies depends on the default: the text "no" leaves wordWrap on, and "yes" turns
// highlightCurrentLine on. Changing a switch's default therefore also changes how oddly typed
// stored values are read.
TEST_F(SettingsStoreTest, OnlyAStoredBooleanTurnsASwitchThatDefaultsToOnOff)
{
    defaults.setString(QStringLiteral("wordWrap"), QStringLiteral("no"));
    defaults.setBool(QStringLiteral("showLineNumbers"), false);
    defaults.setInteger(QStringLiteral("clickableLinks"), 0);
    defaults.setBool(QStringLiteral("icloudSync"), false);
    // Switches that default to off use the usual conversions instead.
    defaults.setString(QStringLiteral("highlightCurrentLine"), QStringLiteral("yes"));
    defaults.setInteger(QStringLiteral("newTabOnLaunch"), 1);
    auto store = makeStore();
    EXPECT_TRUE(store->wordWrap());
    EXPECT_FALSE(store->showLineNumbers());
    EXPECT_TRUE(store->clickableLinks());
    EXPECT_FALSE(store->icloudSync());
    EXPECT_TRUE(store->highlightCurrentLine());
    EXPECT_TRUE(store->newTabOnLaunch());
}

// Ids have to match exactly. The display form "Atom One" is refused where "atom-one" is taken, and
// "Gruvbox" fails on its capital letter alone, as the file test below loads and keeps "gruvbox".
TEST_F(SettingsStoreTest, OnlyThemeIDsOfTheTableAreAccepted)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Atom One"), QStringLiteral("quillet")},
        {QStringLiteral("atom-one"), QStringLiteral("atom-one")},
        {QStringLiteral("Gruvbox"), QStringLiteral("quillet")},
        {QStringLiteral("vs"), QStringLiteral("vs")},
    };
    for (const auto &[stored, loaded] : cases) {
        defaults.setString(QStringLiteral("syntaxTheme"), stored);
        EXPECT_EQ(makeStore()->syntaxTheme(), loaded) << qPrintable(stored);
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("syntaxTheme")), stored); // not overwritten
    }
}

// Unlike the theme, these two are not compared with a list of known values, so code reading them
// can meet text it does not know.
TEST_F(SettingsStoreTest, OtherStringsAreKeptAsStored)
{
    defaults.setString(QStringLiteral("appearanceOverride"), QStringLiteral("sepia"));
    defaults.setString(QStringLiteral("clipboardAutoDelete"), QStringLiteral("2d"));
    auto store = makeStore();
    EXPECT_EQ(store->appearanceOverride(), QStringLiteral("sepia"));
    EXPECT_EQ(store->clipboardAutoDelete(), QStringLiteral("2d"));
}

TEST_F(SettingsStoreTest, ShortcutRecordFallsBackToTheTripleTapOnlyWhileAShortcutTextExists)
{
    struct Case
    {
        const char *name;
        // Nothing here means that the key is not stored at all, which is not the same as storing
        // an empty text.
        std::optional<QString> shortcutText;
        std::optional<QByteArray> data;
        std::optional<ShortcutKeys> expected;
    };
    const ShortcutKeys tap = ShortcutKeys::tripleTap(QStringLiteral("left-option"));
    const ShortcutKeys combo{0x100000, 37, false, std::nullopt};
    // A readable record wins whatever the text says. Without one, a shortcut text that is not
    // empty gives the triple tap and an empty text gives no shortcut. The stored empty text must
    // count as present: taken for missing, it would be replaced by the default text and bring the
    // triple tap back for a user who had cleared the shortcut.
    const Case cases[] = {
        {"stored record", QStringLiteral("⌘L"), combo.toJson(), combo},
        {"stored record, empty text", QString(), combo.toJson(), combo},
        {"empty text, no record", QString(), std::nullopt, std::nullopt},
        {"invalid JSON", QStringLiteral("⌘L"), QByteArray("{"), tap},
        {"missing keyCode", QStringLiteral("⌘L"), QByteArray(R"({"modifiers":0,"isTripleTap":false})"), tap},
        {"invalid JSON, empty text", QString(), QByteArray("{"), std::nullopt},
    };
    for (const Case &c : cases) {
        MemoryUserDefaults fresh;
        if (c.shortcutText)
            fresh.setString(QStringLiteral("shortcut"), *c.shortcutText);
        if (c.data)
            fresh.setData(QStringLiteral("shortcutKeys"), *c.data);
        SettingsStore store({fresh, loginItem, notifications, cloudSync});
        EXPECT_EQ(store.shortcutKeys(), c.expected) << c.name;
        // The fallback lives only in the store; an unreadable record stays in the preferences as
        // it was.
        EXPECT_EQ(fresh.dataForKey(QStringLiteral("shortcutKeys")), c.data) << c.name; // fallback not written
    }
}

TEST_F(SettingsStoreTest, ClipboardShortcutHasNoFallback)
{
    defaults.setString(QStringLiteral("clipboardShortcut"), QStringLiteral("⌥⌘V"));
    // With a shortcut text present, the same bad data would give the main shortcut its triple tap.
    // Here it gives no shortcut.
    defaults.setData(QStringLiteral("clipboardShortcutKeys"), "garbage");
    EXPECT_FALSE(makeStore()->clipboardShortcutKeys().has_value());

    const ShortcutKeys combo{0x180000, 9, false, std::nullopt};
    defaults.setData(QStringLiteral("clipboardShortcutKeys"), combo.toJson());
    EXPECT_EQ(makeStore()->clipboardShortcutKeys(), combo);
}

TEST_F(SettingsStoreTest, SavingSettersWriteTheirTypeAndPostEvenForTheSameValue)
{
    auto store = makeStore();
    // 4 is already the value in force, yet it is written and posted: setters do not compare with
    // the old value. Whole numbers are stored as qint64.
    store->setTabWidth(4);
    EXPECT_EQ(defaults.object(QStringLiteral("tabWidth")), QVariant(qint64(4)));
    EXPECT_EQ(posts, 1);

    store->setWordWrap(false);
    EXPECT_EQ(defaults.object(QStringLiteral("wordWrap")), QVariant(false));
    store->setLineSpacing(1.5);
    EXPECT_EQ(defaults.object(QStringLiteral("lineSpacing")), QVariant(1.5));
    store->setSyntaxTheme(QStringLiteral("vs"));
    EXPECT_EQ(defaults.object(QStringLiteral("syntaxTheme")), QVariant(QStringLiteral("vs")));
    // One post for each of the four setters called so far.
    EXPECT_EQ(posts, 4);
}

TEST_F(SettingsStoreTest, NewTabOnLaunchAndClickActionSaveWithoutPosting)
{
    auto store = makeStore();
    store->setNewTabOnLaunch(true);
    store->setClipboardClickAction(QStringLiteral("paste"));
    EXPECT_EQ(defaults.object(QStringLiteral("newTabOnLaunch")), QVariant(true));
    EXPECT_EQ(defaults.object(QStringLiteral("clipboardClickAction")), QVariant(QStringLiteral("paste")));
    // Code that keeps its own copy of either setting gets no notice of a change and has to ask the
    // store again.
    EXPECT_EQ(posts, 0);
}

// The preview's share is window state kept in the preferences file: a file of an older
// version has none, and a hand-edited one may hold anything.
TEST_F(SettingsStoreTest, ThePreviewShareIsStoredWithoutPostingAndReadsBackWithinBounds)
{
    // Numbers are limited to 0.1 through 0.9, so the whole number 1 reads as 0.9. NaN has no
    // nearest bound and gives the default. Text and booleans are not converted here, unlike the
    // tab width, where "2" is read as 2.
    const struct
    {
        const char *name;
        QVariant stored;
        double read;
    } cases[] = {
        {"missing", QVariant(), SettingsStore::kDefaultPreviewShare},
        {"a share", QVariant(0.3), 0.3},
        {"a whole number", QVariant(qint64(1)), 0.9},
        {"too small", QVariant(0.01), 0.1},
        {"too large", QVariant(0.99), 0.9},
        {"not a number", QVariant(std::nan("")), SettingsStore::kDefaultPreviewShare},
        {"text", QVariant(QStringLiteral("0.3")), SettingsStore::kDefaultPreviewShare},
        {"a switch", QVariant(true), SettingsStore::kDefaultPreviewShare},
    };
    // One store serves all rows although the preferences change underneath it, which works because
    // the share is read from them on every call and not kept from loading.
    auto store = makeStore();
    for (const auto &c : cases) {
        defaults.setObject(QStringLiteral("markdownPreviewShare"), c.stored);
        EXPECT_DOUBLE_EQ(store->markdownPreviewShare(), c.read) << c.name;
    }

    store->setMarkdownPreviewShare(0.35);
    EXPECT_EQ(defaults.object(QStringLiteral("markdownPreviewShare")), QVariant(0.35));
    EXPECT_DOUBLE_EQ(store->markdownPreviewShare(), 0.35);
    // An excessive share is accepted without complaint and limited by the time it is read back.
    store->setMarkdownPreviewShare(2.0);
    EXPECT_DOUBLE_EQ(store->markdownPreviewShare(), 0.9);
    EXPECT_EQ(posts, 0);
}

TEST_F(SettingsStoreTest, ShortcutRecordsAreStoredAsJsonAndRemovedWhenCleared)
{
    auto store = makeStore();
    const ShortcutKeys combo{0x100000, 37, false, std::nullopt};
    store->setShortcutKeys(combo);
    // Compares decoded records and not bytes, so the order of keys in the JSON is free to change.
    EXPECT_EQ(ShortcutKeys::fromJson(*defaults.dataForKey(QStringLiteral("shortcutKeys"))), combo);
    store->setShortcutKeys(std::nullopt);
    EXPECT_FALSE(defaults.contains(QStringLiteral("shortcutKeys")));
    // Clearing a record that was never stored still posts, which makes three posts for three
    // calls.
    store->setClipboardShortcutKeys(std::nullopt);
    EXPECT_FALSE(defaults.contains(QStringLiteral("clipboardShortcutKeys")));
    EXPECT_EQ(posts, 3);
}

TEST_F(SettingsStoreTest, CloudSyncSwitchSavesStartsOrStopsOnlyThroughItsOwnSetter)
{
    auto store = makeStore();
    // This setter leaves no trace outside the store: nothing saved, no service call, no post. Code
    // that must not trigger sync again while changing the switch can use it.
    store->setICloudSyncValue(false);
    EXPECT_FALSE(defaults.contains(QStringLiteral("icloudSync")));
    EXPECT_EQ(cloudSync.startCalls + cloudSync.stopCalls, 0);
    EXPECT_EQ(posts, 0);

    store->setICloudSync(false); // also when sync was off already
    EXPECT_EQ(defaults.object(QStringLiteral("icloudSync")), QVariant(false));
    EXPECT_EQ(cloudSync.stopCalls, 1);
    EXPECT_EQ(posts, 1);

    store->setICloudSync(true);
    EXPECT_TRUE(store->icloudSync());
    EXPECT_EQ(cloudSync.startCalls, 1);
    EXPECT_EQ(posts, 2);
}

TEST_F(SettingsStoreTest, LaunchAtLoginFollowsTheLoginItemAndIgnoresItsErrors)
{
    loginItem.currentStatus = LoginItem::Status::NotRegistered;
    auto store = makeStore();
    EXPECT_FALSE(store->launchAtLogin());
    // Loading does not just read the status: it applies the resulting value to the login item, so
    // a store that finds it unregistered unregisters it once more.
    EXPECT_EQ(loginItem.unregisterCalls, 1);

    store->setLaunchAtLogin(true);
    EXPECT_EQ(loginItem.currentStatus, LoginItem::Status::Enabled);
    loginItem.fail = true;
    store->setLaunchAtLogin(false);
    EXPECT_FALSE(store->launchAtLogin()); // keeps the value written despite the error
    // The login item is the only record of this setting. A copy in the preferences could
    // contradict it.
    EXPECT_FALSE(defaults.contains(QStringLiteral("launchAtLogin")));
    EXPECT_EQ(posts, 0);

    loginItem.fail = false;
    // Set by hand, so the second store does not depend on what the failed call left behind.
    loginItem.currentStatus = LoginItem::Status::Enabled;
    auto second = makeStore();
    EXPECT_TRUE(second->launchAtLogin());
    // One call from setLaunchAtLogin(true) and one from loading the second store, which found the
    // item enabled.
    EXPECT_EQ(loginItem.registerCalls, 2);
}

TEST_F(SettingsStoreTest, IndentStringUsesSpacesOrOneTab)
{
    auto store = makeStore();
    store->setTabWidth(2);
    EXPECT_EQ(store->indentString(), QStringLiteral("  "));
    store->setIndentUsingSpaces(false);
    // With tabs the width is only a matter of display: a width of 8 still indents by a single tab
    // character.
    store->setTabWidth(8);
    EXPECT_EQ(store->indentString(), QStringLiteral("\t"));
}

TEST_F(SettingsStoreTest, NumbersWrittenOutsideSaneBoundsAreClampedWhereTheyAreUsed)
{
    auto store = makeStore();
    // A setter does not fall back to the default as loading does: a stored 0 loads as 4, but 0 set
    // here is used as the lower bound of 1.
    store->setTabWidth(0);
    EXPECT_EQ(store->indentString(), QStringLiteral(" "));
    // Without the upper bound the next call would try to build a string of two billion spaces.
    store->setTabWidth(2'000'000'000);
    EXPECT_LE(store->indentString().size(), 16);
    store->setEditorFontSize(1e9);
    EXPECT_LE(store->editorFont().pixelSize(), 288);
    // NaN fails every comparison, so limiting alone would not catch it; it needs its own way to
    // the default of 14.
    store->setEditorFontSize(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(store->editorFont().pixelSize(), 14);
    // Infinity counts as no number at all and gives 1.0, while a finite 40 is limited to 10.
    store->setLineSpacing(std::numeric_limits<double>::infinity());
    EXPECT_EQ(store->effectiveLineSpacing(), 1.0);
    store->setClipboardPreviewLines(-7);
    EXPECT_EQ(store->effectiveClipboardPreviewLines(), 1);
}

TEST_F(SettingsStoreTest, EditorFontIsTheSystemMonospaceForSystemMonoAndUnknownFamilies)
{
    auto store = makeStore();
    store->setEditorFontSize(16);
    const QFont mono = store->editorFont();
    EXPECT_EQ(mono.pixelSize(), 16);
    EXPECT_EQ(mono.weight(), QFont::Normal);
    // Compared with what Qt reports, because the system's monospace family differs between
    // machines.
    EXPECT_EQ(mono.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    store->setEditorFontName(QStringLiteral("No Such Family 12345"));
    EXPECT_EQ(store->editorFont().family(), mono.family());
    // Only the font falls back. The chosen name is kept, so the choice is not lost while the
    // family is missing.
    EXPECT_EQ(store->editorFontName(), QStringLiteral("No Such Family 12345"));
}

TEST(AvailableFonts, SystemMonoFirstThenMatchingFamiliesInOrdinalOrder)
{
    const QStringList families{QStringLiteral("zeta Mono"), QStringLiteral("Fira Code"), QStringLiteral("Helvetica"),
                               QStringLiteral("Courier"), QStringLiteral("Broken Mono"), QStringLiteral("alpha code")};
    // The callback says whether a family has a fixed pitch, and nothing means that it cannot be
    // used. Courier gets in by its pitch; Fira Code, alpha code and zeta Mono get in by their
    // names although the answer is false. Helvetica has neither, and Broken Mono is dropped in
    // spite of its name.
    const auto choices = SettingsStore::buildFontChoices(families, [](const QString &family) -> std::optional<bool> {
        if (family == u"Broken Mono")
            return std::nullopt;
        return family == u"Courier";
    });
    // Ordinal order puts capitals before small letters, so Fira Code comes ahead of alpha code.
    // System Mono stays first outside the sorting.
    const std::vector<FontChoice> expected{
        {QStringLiteral("System Mono"), QStringLiteral("System mono")},
        {QStringLiteral("Courier"), QStringLiteral("Courier")},
        {QStringLiteral("Fira Code"), QStringLiteral("Fira Code")},
        {QStringLiteral("alpha code"), QStringLiteral("alpha code")},
        {QStringLiteral("zeta Mono"), QStringLiteral("zeta Mono")},
    };
    EXPECT_EQ(choices, expected);
    // The real list depends on the installed fonts, so only its first entry can be checked.
    EXPECT_EQ(SettingsStore::availableFonts().front(), expected.front());
}

// A preferences file written before: every value loads, and saving each setting again writes
// the same key with the same JSON shape, so the file stays readable by that version too.
TEST(SettingsStoreFile, APreferencesFileLoadsAndSavingEverySettingAgainKeepsItAsItWas)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("defaults.json"));
    // The C++ types matter as much as the values: counts are qint64, sizes and spacings are
    // double, and shortcut records are bytes. A clipboard font size of 13.0 has to come back as a
    // double although it is whole.
    const QVariantMap written{
        {QStringLiteral("shortcut"), QStringLiteral("\u2303\u2325K")},
        {QStringLiteral("shortcutKeys"), ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 40).toJson()},
        {QStringLiteral("editorFontName"), QStringLiteral("DejaVu Sans Mono")},
        {QStringLiteral("editorFontSize"), 16.5},
        {QStringLiteral("appearanceOverride"), QStringLiteral("dark")},
        {QStringLiteral("syntaxTheme"), QStringLiteral("gruvbox")},
        {QStringLiteral("showInDock"), false},
        {QStringLiteral("showInMenuBar"), true},
        {QStringLiteral("newTabOnLaunch"), true},
        {QStringLiteral("showLineNumbers"), false},
        {QStringLiteral("highlightCurrentLine"), true},
        {QStringLiteral("indentUsingSpaces"), false},
        {QStringLiteral("tabWidth"), qint64(2)},
        {QStringLiteral("wordWrap"), false},
        {QStringLiteral("bulletListsEnabled"), false},
        {QStringLiteral("numberedListsEnabled"), true},
        {QStringLiteral("checklistsEnabled"), false},
        {QStringLiteral("clickableLinks"), false},
        {QStringLiteral("spellChecking"), false},
        {QStringLiteral("lineSpacing"), 1.4},
        {QStringLiteral("letterSpacing"), -0.5},
        {QStringLiteral("icloudSync"), false},
        {QStringLiteral("clipboardEnabled"), false},
        {QStringLiteral("clipboardShortcut"), QStringLiteral("\u21e7\u21e7\u21e7 R")},
        {QStringLiteral("clipboardShortcutKeys"), ShortcutKeys::tripleTap(QStringLiteral("right-shift")).toJson()},
        {QStringLiteral("clipboardViewMode"), QStringLiteral("panels")},
        {QStringLiteral("clipboardPreviewLines"), qint64(9)},
        {QStringLiteral("clipboardFontSize"), 13.0},
        {QStringLiteral("clipboardClickAction"), QStringLiteral("paste")},
        {QStringLiteral("clipboardAutoDelete"), QStringLiteral("7d")},
    };
    {
        // The block closes the file before the preferences are opened; buffered data might
        // otherwise not have reached the disk yet.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(JsonFileUserDefaults::encode(written));
    }

    JsonFileUserDefaults defaults(path);
    test::FakeLoginItem loginItem;
    NotificationCenter notifications;
    test::FakeCloudSync cloudSync;
    SettingsStore store({defaults, loginItem, notifications, cloudSync});
    EXPECT_EQ(store.editorFontSize(), 16.5);
    EXPECT_EQ(store.tabWidth(), 2);
    EXPECT_EQ(store.shortcutKeys(), ShortcutKeys::combination(ShortcutKeys::kControl | ShortcutKeys::kOption, 40));
    EXPECT_EQ(store.clipboardShortcutKeys(), ShortcutKeys::tripleTap(QStringLiteral("right-shift")));
    EXPECT_FALSE(store.icloudSync());
    EXPECT_EQ(store.clipboardAutoDelete(), QStringLiteral("7d"));

    for (const SettingDefinition &definition : SettingDefinition::all()) {
        // Sync is saved through its own setter, which also calls the service; here that is a fake.
        if (definition.key == QLatin1String("icloudSync"))
            store.setICloudSync(store.icloudSync());
        else
            store.setValue(definition.setting, store.value(definition.setting));
    }
    // Brings the changes to disk before the file is read back through a separate QFile.
    ASSERT_TRUE(defaults.synchronize());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QVariantMap reread;
    ASSERT_TRUE(JsonFileUserDefaults::decode(file.readAll(), &reread));
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        EXPECT_EQ(reread.value(it.key()), it.value()) << qPrintable(it.key());
        // QVariant treats 9 and 9.0 as equal, so the type is compared as well to notice a number
        // that changed its JSON form.
        EXPECT_EQ(reread.value(it.key()).typeId(), it.value().typeId()) << qPrintable(it.key());
    }
    // Every written key was found above, so an equal size means that there is no other key.
    EXPECT_EQ(reread.size(), written.size()) << "no key added";
}
