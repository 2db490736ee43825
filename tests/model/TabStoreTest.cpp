/*
 * Drives a TabStore through its public calls and checks the result in its tabs, its signals, the
 * session file on disk and the fakes for cloud sync, language detection and file access. A typical
 * test writes a session, has the harness build a store over it, edits or closes tabs, moves the
 * harness's clock forward so that delayed saves and detections run, and reads the session back.
 * Time passes only where a test calls advance, so delays are checked to the millisecond without
 * waiting. Session, fakes and clock belong to the harness, so what a store reads at start-up must
 * be set before it is made. The last part covers sessions that can't be restored or written, where
 * no text may be lost and the user must be told.
 */
#include "fakes/TabStoreHarness.h"
#include "model/PaneNodeData.h"
#include "model/SessionFile.h"
#include "model/SplitNodeData.h"
#include "platform/core/Strings.h"
#include "platform/files/FileBookmark.h"
#include "platform/scheduling/SerialQueue.h"
#include "support/SmallFileSystem.h"
#include "support/StrictPermissions.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace quillet;
using namespace std::chrono_literals;

namespace {

// GoogleTest builds a new fixture for every test, so sessions, recorded calls and clock time do
// not carry over between tests. They do carry over between the rows of a table inside one test,
// which is why several loops below clear them.
class TabStoreTest : public ::testing::Test
{
protected:
    // A store over a session of the given tabs, with every start-up write done.
    std::unique_ptr<TabStore> storeWith(const QList<TabData> &tabs, std::optional<QUuid> selected = std::nullopt)
    {
        // The session has to be on disk before makeStore, because the store reads it while it is
        // being built.
        SessionData session;
        session.tabs = tabs;
        session.selectedTabID = selected;
        h.writeSession(session);
        auto store = h.makeStore();
        settle();
        // A start-up can upload a tab by itself, as it does when there is nothing to restore.
        // Dropping those records lets a test compare savedIDs with just the uploads its own steps
        // caused.
        h.cloudSync.savedIDs.clear();
        return store;
    }

    // A store holding one empty scratch tab, as after a restart with an empty tab.
    std::unique_ptr<TabStore> storeWithOneTab() { return storeWith({test::TabStoreHarness::scratchTab(QString())}); }

    // Ten seconds is well past the one second that both a save and a detection wait, so whatever
    // was pending before the call has run after it, follow-up work included.
    void settle() { h.scheduler.advance(Seconds(10)); }

    // The stores are locals of the test bodies, so they are destroyed before this member and can
    // use the fakes for as long as they live.
    test::TabStoreHarness h;
};

// Builds the record only and writes no file: a test that needs the file on disk has to create it.
// The tab's name is the last part of the path.
TabData fileTab(const QString &path, const QString &content)
{
    TabData tab = test::TabStoreHarness::scratchTab(content, QFileInfo(path).fileName());
    tab.fileURL = QUrl::fromLocalFile(path);
    // A locked tab is not put to the detector, so file tabs add nothing to the recorded detection
    // calls unless a test unlocks them.
    tab.languageLocked = true;
    return tab;
}

} // namespace

// MARK: construction

TEST_F(TabStoreTest, FirstLaunchShowsTheWelcomeTab)
{
    // No session file has been written here, and that absence is what makes this a first launch;
    // storeWith would write one.
    auto store = h.makeStore();
    ASSERT_EQ(store->tabs().size(), 1);
    const TabData &tab = store->tabs().first();
    EXPECT_EQ(tab.name, QStringLiteral("Welcome to Quillet"));
    EXPECT_EQ(tab.language, QStringLiteral("markdown"));
    // The length and the number of line breaks stand in for the full text. An edit of the welcome
    // text that alters either has to change these numbers too.
    EXPECT_EQ(tab.content.size(), 463);
    EXPECT_EQ(tab.content.toString().count(u'\n'), 14);
    EXPECT_TRUE(tab.content.toString().contains(QStringLiteral("\nA tiny, fast scratchpad that lives in your system tray.\n")));
    EXPECT_TRUE(tab.content.toString().startsWith(QStringLiteral("# Welcome to Quillet\n\n")));
    EXPECT_TRUE(tab.content.toString().endsWith(QStringLiteral("whenever you're ready to start.")));
    EXPECT_FALSE(tab.isDirty);
    EXPECT_FALSE(tab.languageLocked);
    EXPECT_EQ(store->selectedTabID(), tab.id);
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty());

    // The two steps close in on the moment of the first save: nothing is on disk at 0.999 s, and
    // the file is there at exactly 1 s.
    h.scheduler.advance(Seconds(0.999));
    EXPECT_FALSE(QFile::exists(h.sessionPath()));
    h.scheduler.advance(Seconds(0.001));
    EXPECT_EQ(h.readSession().tabs, store->tabs());
}

TEST_F(TabStoreTest, LaterLaunchWithNothingToRestoreAddsAnUntitledTab)
{
    // The flag says whether a .bak file is expected. A valid session without tabs holds nothing
    // worth keeping and gets none; the three that can't be decoded do, whether the fault lies in a
    // tab's id, in the JSON itself or in the layout. All four end in the same single empty tab.
    const std::pair<QByteArray, bool> cases[] = {
        {SessionData().toJson(), false},
        {QByteArray("{\"tabs\": [{\"id\": 1}]}"), true},
        {QByteArray("not json"), true},
        {QByteArray("{\"tabs\": [], \"layout\": {}}"), true},
    };
    for (const auto &[bytes, undecodable] : cases) {
        // Each row needs a harness of its own: a .bak file or an upload left by one row would
        // decide the checks of the next.
        test::TabStoreHarness harness;
        harness.writeSessionBytes(bytes);
        auto store = harness.makeStore();
        EXPECT_EQ(QFile::exists(harness.sessionPath() + QStringLiteral(".bak")), undecodable) << bytes.constData();
        ASSERT_EQ(store->tabs().size(), 1) << bytes.constData();
        const TabData &tab = store->tabs().first();
        EXPECT_EQ(tab.name, QStringLiteral("Untitled"));
        EXPECT_EQ(tab.language, QStringLiteral("plain"));
        EXPECT_TRUE(tab.content.isEmpty());
        EXPECT_FALSE(tab.isDirty);
        EXPECT_EQ(store->selectedTabID(), tab.id);
        // Unlike the welcome tab, this one is uploaded as soon as it is added, before any time has
        // passed.
        EXPECT_EQ(harness.cloudSync.savedIDs, QList<QUuid>{tab.id});
    }
}

TEST_F(TabStoreTest, AnUndecodableSessionIsBackedUpPrivatelyBeforeItIsReplaced)
{
    // This is well-formed JSON with a valid id, but the tab lacks its other fields. It therefore
    // fails in decoding and not in parsing, and has to be backed up all the same.
    const QByteArray broken("{\"tabs\": [{\"id\": \"6F9619FF-8B86-D011-B42D-00C04FC964FF\", \"name\": \"lost?\"}]}");
    h.writeSessionBytes(broken);
    // A backup from an earlier run must give way to the newer broken session, so the name is taken
    // beforehand.
    test::writeFile(h.sessionPath() + QStringLiteral(".bak"), "older backup");
    auto store = h.makeStore();
    EXPECT_EQ(test::readFile(h.sessionPath() + QStringLiteral(".bak")), broken);
    EXPECT_EQ(test::fileMode(h.sessionPath() + QStringLiteral(".bak")), 0600);
    EXPECT_EQ(test::readFile(h.sessionPath()), broken) << "left in place until the next save";
    settle();
    EXPECT_EQ(h.readSession().tabs, store->tabs());
}

TEST_F(TabStoreTest, SessionFilesAreReadableByTheUserOnly)
{
    auto store = h.makeStore();
    settle();
    EXPECT_EQ(test::fileMode(h.sessionPath()), 0600);
    // The modes are octal. The folder needs 0700 where the file has 0600, since without the
    // execute bit its owner could not reach the files in it.
    EXPECT_EQ(test::fileMode(QFileInfo(h.sessionPath()).path()), 0700);
}

TEST_F(TabStoreTest, RestoreSelectsTheStoredTabOrTheFirst)
{
    const TabData a = test::TabStoreHarness::scratchTab(QStringLiteral("a"));
    const TabData b = test::TabStoreHarness::scratchTab(QStringLiteral("b"));
    // Each store is a temporary that is gone at the end of its statement, so the next storeWith
    // can write the same session file with no other store at work on it.
    EXPECT_EQ(storeWith({a, b}, b.id)->selectedTabID(), b.id);
    EXPECT_EQ(storeWith({a, b})->selectedTabID(), a.id);
    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(storeWith({a, b}, unknown)->selectedTabID(), unknown) << "kept, not checked";
}

TEST_F(TabStoreTest, RestoreGivesARepeatedTabIDANewOneSoBothTextsSurvive)
{
    const TabData first = test::TabStoreHarness::scratchTab(QStringLiteral("first text"));
    TabData second = test::TabStoreHarness::scratchTab(QStringLiteral("second text"));
    second.id = first.id;
    const TabData third = test::TabStoreHarness::scratchTab(QStringLiteral("third text"));
    const auto store = storeWith({first, second, third}, first.id);

    ASSERT_EQ(store->tabs().size(), 3);
    // Layout and selection refer to tabs by id, so the new id must go to the later tab. Had the
    // first one changed, the stored selection would name the wrong text or none.
    EXPECT_EQ(store->tabs().at(0).id, first.id) << "the first keeps the id the layout and selection name";
    EXPECT_NE(store->tabs().at(1).id, first.id);
    EXPECT_EQ(store->tabs().at(2).id, third.id);
    EXPECT_EQ(store->selectedTabID(), first.id);

    // Editing through the new id shows that lookups now tell the two tabs apart: the second text
    // changes and the first is saved as it was.
    store->updateContent(store->tabs().at(1).id, QStringLiteral("second text, edited"));
    store->saveSession();
    QStringList written;
    // A set drops repeats, so a size of 3 after three inserts means that no id was written twice.
    QSet<QUuid> ids;
    for (const TabData &tab : h.readSession().tabs) {
        written.append(tab.content);
        ids.insert(tab.id);
    }
    EXPECT_EQ(written, (QStringList{QStringLiteral("first text"), QStringLiteral("second text, edited"), QStringLiteral("third text")}));
    EXPECT_EQ(ids.size(), 3);
}

// A file changed while Quillet was not running: a clean tab takes the new text, and a dirty tab
// is handed to the editor to ask about, but only when its file was written after the session.
TEST_F(TabStoreTest, RestoreComparesFileTabsWithTheirFiles)
{
    // Line ends count as text: a clean tab holding "a\nb" takes "a\r\nb" from its file. For a
    // clean tab the file's age makes no difference. A dirty tab keeps its own text in every row,
    // and age and content decide just whether the user is asked.
    const struct
    {
        const char *name;
        bool dirty;
        QString stored;
        QByteArray onDisk;
        int fileAge; // seconds after the session's last write; negative: before
        QString expectText;
        bool expectAsked;
    } cases[] = {
        {"clean, file changed", false, QStringLiteral("old"), "new", 60, QStringLiteral("new"), false},
        {"clean, file changed before the session", false, QStringLiteral("old"), "new", -60, QStringLiteral("new"), false},
        {"clean, same text", false, QStringLiteral("same"), "same", 60, QStringLiteral("same"), false},
        {"clean, file turned to CR LF", false, QStringLiteral("a\nb"), "a\r\nb", 60, QStringLiteral("a\r\nb"), false},
        {"dirty, file changed after the session", true, QStringLiteral("mine"), "theirs", 60, QStringLiteral("mine"), true},
        {"dirty, file older than the session", true, QStringLiteral("mine"), "saved", -60, QStringLiteral("mine"), false},
        {"dirty, file now holds the tab's text", true, QStringLiteral("mine"), "mine", 60, QStringLiteral("mine"), false},
    };
    for (const auto &c : cases) {
        const QString path = h.filePath(QStringLiteral("notes.txt"));
        test::writeFile(path, c.onDisk);
        TabData tab = fileTab(path, c.stored);
        tab.isDirty = c.dirty;
        SessionData session;
        session.tabs = {tab};
        h.writeSession(session);
        // Writing a file sets its time, so both times are set after the writes. The session lands
        // 100 s in the past; an age of 60 puts the file 40 s in the past, after the session, and
        // -60 puts it 160 s in the past, before it.
        test::setModifiedSecondsFromNow(h.sessionPath(), -100);
        test::setModifiedSecondsFromNow(path, -100 + c.fileAge);

        // Built directly and not through storeWith, which would write the session again and undo
        // the time just given to it.
        auto store = h.makeStore();
        ASSERT_EQ(store->tabs().size(), 1) << c.name;
        EXPECT_EQ(store->tabs().constFirst().content, c.expectText) << c.name;
        EXPECT_EQ(store->tabs().constFirst().isDirty, c.dirty) << c.name;
        EXPECT_EQ(store->takeTabsChangedOnDisk(), c.expectAsked ? QList<QUuid>{tab.id} : QList<QUuid>{}) << c.name;
        // The new text reaches the session file without waiting for an edit.
        settle();
        EXPECT_EQ(h.readSession().tabs.constFirst().content, c.expectText) << c.name;
    }
}

TEST_F(TabStoreTest, ATabThatTakesItsFilesNewTextAtRestoreGetsTheLanguageOfThatText)
{
    const QString path = h.filePath(QStringLiteral("notes"));
    test::writeFile(path, "fn main() {}");
    TabData tab = fileTab(path, QStringLiteral("import os"));
    tab.language = QStringLiteral("python");
    // fileTab locks the language; with the lock left on, the tab would keep python whatever its
    // new text is.
    tab.languageLocked = false;
    // Both texts have an answer, so a detection run on the stored text instead of the file's would
    // leave python and fail the test.
    h.detection.answers.insert(QStringLiteral("import os"), {QStringLiteral("python"), 12});
    h.detection.answers.insert(QStringLiteral("fn main() {}"), {QStringLiteral("rust"), 12});

    auto store = storeWith({tab});
    EXPECT_EQ(store->tab(tab.id)->content, QStringLiteral("fn main() {}"));
    EXPECT_EQ(store->tab(tab.id)->language, QStringLiteral("rust"));
}

TEST_F(TabStoreTest, RestoreKeepsTheLayoutForTheEditorAndWritesOnlyTheCurrentOne)
{
    const TabData a = test::TabStoreHarness::scratchTab(QStringLiteral("a"));
    SessionData session;
    session.tabs = {a};
    session.layout = LayoutNode::pane({{a.id}, a.id, true});
    h.writeSession(session);
    auto store = h.makeStore();
    EXPECT_EQ(store->savedLayout(), session.layout);
    // The restored layout and the one to be saved are held apart. Until the editor has built its
    // panes and reported them, the store has a layout to offer but none to write.
    EXPECT_FALSE(store->currentLayout());

    store->saveSession();
    EXPECT_FALSE(h.readSession().layout) << "no layout until the editor stores one";

    SplitNodeData split;
    split.orientation = QStringLiteral("horizontal");
    // JSON has no form for NaN, so the value can't pass through the file as it is. It comes back
    // as 0.5, and the rest of the split must come back unharmed.
    split.dividerPosition = std::nan("");
    split.first = LayoutNode::pane({{a.id}, a.id, false});
    // A pane with no tabs and no selection is a legal layout and has to survive the round trip
    // too.
    split.second = LayoutNode::pane({{}, std::nullopt, true});
    store->setCurrentLayout(LayoutNode::split(split));
    store->saveSession();
    const SessionData written = h.readSession();
    ASSERT_TRUE(written.layout && written.layout->isSplit()) << "a NaN divider must not stop the save";
    EXPECT_EQ(written.layout->splitData()->dividerPosition, 0.5);
    EXPECT_EQ(written.layout->splitData()->second, split.second);
}

TEST_F(TabStoreTest, RestoreRebindsFilesThroughTheirBookmarks)
{
    const QString kept = h.filePath(QStringLiteral("kept.txt"));
    const QString replaced = h.filePath(QStringLiteral("replaced.txt"));
    const QString deleted = h.filePath(QStringLiteral("deleted.txt"));
    for (const QString &path : {kept, replaced, deleted})
        test::writeFile(path, "x");
    // The stored texts equal what the files hold at this point, so these tabs start out clean and
    // in step with their files.
    TabData keptTab = fileTab(kept, QStringLiteral("x"));
    TabData replacedTab = fileTab(replaced, QStringLiteral("x"));
    TabData deletedTab = fileTab(deleted, QStringLiteral("x"));
    // This tab has neither a bookmark nor a file on disk, so nothing can be resolved or opened for
    // it.
    TabData unboundTab = fileTab(h.filePath(QStringLiteral("no-bookmark.txt")), QStringLiteral("x"));
    // The bookmarks are taken while the original files are still in place. What happens to the
    // files afterwards is what makes one bookmark stale and leaves another without its file.
    keptTab.bookmark = FileBookmark::create(kept);
    replacedTab.bookmark = FileBookmark::create(replaced);
    deletedTab.bookmark = FileBookmark::create(deleted);
    // Another program saves by writing a new file over the old name; then one file goes away.
    test::writeFile(replaced + QStringLiteral(".new"), "y");
    // The rename puts a different file under the same path. The path still works, but the bookmark
    // was made from the earlier file, which is how many editors save and why a bookmark must be
    // renewed.
    ASSERT_EQ(::rename(QFile::encodeName(replaced + QStringLiteral(".new")).constData(), QFile::encodeName(replaced).constData()), 0);
    QFile::remove(deleted);

    auto store = storeWith({keptTab, replacedTab, deletedTab, unboundTab});
    // Access starts in tab order, for the two files that are still there. The deleted file and the
    // tab without a bookmark start none, so there is nothing to stop for them later.
    EXPECT_EQ(h.fileAccess.started, (QList<QUrl>{QUrl::fromLocalFile(kept), QUrl::fromLocalFile(replaced)}));
    EXPECT_EQ(store->scopedAccessTabIDs(), (QSet<QUuid>{keptTab.id, replacedTab.id}));
    EXPECT_EQ(store->tab(keptTab.id)->bookmark, keptTab.bookmark);
    // A bookmark that gave no access is left as it was stored, and the tab keeps its URL, so
    // nothing the session knew about the file is lost.
    EXPECT_EQ(store->tab(deletedTab.id)->bookmark, deletedTab.bookmark);
    EXPECT_EQ(store->tab(deletedTab.id)->fileURL, QUrl::fromLocalFile(deleted));

    const auto renewed = store->tab(replacedTab.id)->bookmark;
    ASSERT_TRUE(renewed);
    // Access alone is not enough: the stale bookmark must be replaced by one that resolves as
    // current, and the save below must write that one. Index 1 is the replaced file's tab.
    EXPECT_NE(*renewed, *replacedTab.bookmark);
    EXPECT_FALSE(FileBookmark::resolve(*renewed)->isStale);
    store->saveSession();
    EXPECT_EQ(h.readSession().tabs.at(1).bookmark, renewed);

    // Closing the tabs stops exactly the accesses that were started.
    for (const TabData &tab : {keptTab, replacedTab, deletedTab, unboundTab})
        store->closeTab(tab.id);
    // The tabs are closed in the order they were restored, so the lists match in order as well as
    // in content. A start without a stop, or a second stop, would make them differ.
    EXPECT_EQ(h.fileAccess.stopped, h.fileAccess.started);
    EXPECT_TRUE(store->scopedAccessTabIDs().isEmpty());
}

TEST_F(TabStoreTest, RestoreRecordsNoAccessThatWasRefused)
{
    const QString path = h.filePath(QStringLiteral("a.txt"));
    test::writeFile(path, "x");
    TabData tab = fileTab(path, QStringLiteral("x"));
    tab.bookmark = FileBookmark::create(path);
    // Has to be set before the store is built, since access is asked for during the restore.
    h.fileAccess.grant = false;
    auto store = storeWith({tab});
    EXPECT_TRUE(store->scopedAccessTabIDs().isEmpty());
    EXPECT_EQ(store->tab(tab.id)->fileURL, QUrl::fromLocalFile(path));
    store->closeTab(tab.id);
    // Stops must pair with starts that were granted. Closing this tab stops nothing, because the
    // refused access was not recorded.
    EXPECT_TRUE(h.fileAccess.stopped.isEmpty());
}

TEST_F(TabStoreTest, RestoreRedetectsUnlockedLanguages)
{
    // The number in an answer is its confidence. Above zero the answer is taken; at zero only
    // "plain" is, so bash turns plain on {plain, 0} but stays bash on {markdown, 0}. The lock
    // outweighs even a confidence of 90.
    const struct
    {
        const char *name;
        QString language;
        bool locked;
        LanguageDetection::Result answer;
        QString expected;
    } cases[] = {
        {"locked keeps its language", "bash", true, {"python", 90}, "bash"},
        {"confident answer replaces", "plain", false, {"python", 12}, "python"},
        {"confident same answer", "python", false, {"python", 12}, "python"},
        {"plain without confidence makes plain", "bash", false, {"plain", 0}, "plain"},
        {"other answer without confidence is ignored", "bash", false, {"markdown", 0}, "bash"},
    };
    QList<TabData> tabs;
    for (const auto &c : cases) {
        // The row's name doubles as the tab's text. The fake looks answers up by text, so every
        // tab needs a text of its own to get its own answer.
        TabData tab = test::TabStoreHarness::scratchTab(QString::fromUtf8(c.name));
        tab.language = c.language;
        tab.languageLocked = c.locked;
        h.detection.answers.insert(tab.content, c.answer);
        tabs.append(tab);
    }
    int callbacks = 0;
    auto store = storeWith(tabs);
    // By now the restored tabs have been through detection and their languages are in the store,
    // so an editor that connects late reads them from the tabs and gets no call for them.
    store->setOnLanguageDetected([&](const QUuid &, const QString &) { ++callbacks; });
    for (qsizetype i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(store->tabs().at(i).language, cases[i].expected) << cases[i].name;
    // Five tabs less the locked one make four calls, which also shows that no tab was asked about
    // twice during start-up.
    EXPECT_EQ(h.detection.calls.size(), 4) << "locked tabs are not asked about";
    EXPECT_EQ(callbacks, 0);
}

// MARK: editing

TEST_F(TabStoreTest, ScratchTabsAreNamedAfterTheirFirstLine)
{
    // Thirty characters are counted as a reader sees them. The accented row has 10 + 10 + 9
    // letters of two code units each and one family emoji of eight, which makes 30 characters in
    // 66 code units; the xyz after them is cut. A count of code units would cut that name short,
    // possibly inside a character.
    const struct
    {
        const char16_t *text;
        const char16_t *name;
    } cases[] = {
        {u"   two words\t \nsecond line", u"two words"},
        {u"\nsecond line", u"Untitled"},
        {u"first\r\nsecond", u"first"},
        {u"first\rsecond", u"first"},
        {u"123456789012345678901234567890123456789012345", u"123456789012345678901234567890"},
        {u"\u00a0\u2003 spaced \u3000", u"spaced"},
        {u"\u2028line\u2029", u"line"},
        {u" \t ", u"Untitled"},
        // Thirty user-perceived characters, whatever their code units.
        {u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
         u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
         u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467xyz",
         u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
         u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"
         u"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {u"\U0001F1E9\U0001F1EA flags", u"\U0001F1E9\U0001F1EA flags"},
        // A byte-order mark at the start is no part of the name.
        {u"\uFEFFmarked\nsecond", u"marked"},
        {u"\uFEFF  spaced after the mark", u"spaced after the mark"},
        {u"\uFEFF\nsecond", u"Untitled"},
    };
    // One tab goes through all the rows, so each name must come from the new text alone, with
    // nothing kept from the row before.
    auto store = storeWithOneTab();
    const QUuid id = store->tabs().first().id;
    for (const auto &c : cases) {
        // As a view: reading the text as UTF-16 would take a leading byte-order mark for its own.
        const QString text = QStringView(c.text).toString();
        store->updateContent(id, text);
        EXPECT_EQ(store->tab(id)->name, QString::fromUtf16(c.name)) << text.toStdString();
    }
}

TEST_F(TabStoreTest, ALongFirstLineIsNamedWithoutLookingAtAllOfIt)
{
    auto store = storeWithOneTab();
    const QUuid id = store->tabs().first().id;
    // The first line break comes after two million letters, far beyond the thirty characters a
    // name can use.
    store->updateContent(id, QString(2'000'000, u'a') + QStringLiteral("\nrest"));
    EXPECT_EQ(store->tab(id)->name, QString(30, u'a'));
}

TEST_F(TabStoreTest, DirtyFlagFollowsTheKindOfTab)
{
    const QString path = h.filePath(QStringLiteral("notes.txt"));
    // No file is written at this path; for the store this is simply a tab with a URL, and that is
    // what sets the rules checked here.
    const TabData file = fileTab(path, QStringLiteral("on disk"));
    auto store = storeWith({test::TabStoreHarness::scratchTab(QString()), file});
    const QUuid scratch = store->tabs().first().id;

    store->updateContent(scratch, QStringLiteral("text"));
    EXPECT_TRUE(store->tab(scratch)->isDirty);
    // An emptied scratch tab has nothing left to lose, so it counts as clean again and goes back
    // to the default name.
    store->updateContent(scratch, QString());
    EXPECT_FALSE(store->tab(scratch)->isDirty);
    EXPECT_EQ(store->tab(scratch)->name, QStringLiteral("Untitled"));
    // Both edits were uploaded, the one that emptied the tab included; otherwise the cloud would
    // keep the old text.
    EXPECT_EQ(h.cloudSync.savedIDs, (QList<QUuid>{scratch, scratch}));

    store->updateContent(file.id, QStringLiteral("First line\nmore"));
    EXPECT_TRUE(store->tab(file.id)->isDirty);
    // Emptying a file tab is an unsaved change to the file, so the tab stays dirty. Its name stays
    // that of the file, whatever its first line says.
    store->updateContent(file.id, QString());
    EXPECT_TRUE(store->tab(file.id)->isDirty);
    EXPECT_EQ(store->tab(file.id)->name, QStringLiteral("notes.txt"));
    EXPECT_EQ(h.cloudSync.savedIDs.size(), 2) << "file tabs are never uploaded";
}

TEST_F(TabStoreTest, TheSameTextChangesNothing)
{
    TabData tab = test::TabStoreHarness::scratchTab(QStringLiteral("caf\u00e9"));
    auto store = storeWith({tab});
    int changes = 0;
    QObject::connect(store.get(), &TabStore::tabsChanged, [&] { ++changes; });
    // The second text spells the last letter as e plus a combining accent: five code units against
    // four, but the same text to Unicode. The store must keep the spelling it has, or text passed
    // through another form would make the tab look edited.
    for (const QString &text : {QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301")}) // canonically equal
        store->updateContent(tab.id, text);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(store->tab(tab.id)->content, QStringLiteral("caf\u00e9"));
    EXPECT_EQ(store->tab(tab.id)->lastModified, tab.lastModified);
    EXPECT_FALSE(store->hasPendingSave());
    // Saves and detections both wait on this scheduler, so an empty one rules out either being
    // under way.
    EXPECT_EQ(h.scheduler.pendingCount(), 0) << "no detection either";
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty());
    // An id that no tab has is ignored without a signal; edits can arrive for a tab that has just
    // been closed.
    store->updateContent(QUuid::createUuid(), QStringLiteral("unknown tab"));
    EXPECT_EQ(changes, 0);
}

// An editor's change to a long text that leaves it canonically equivalent is no edit, judged from
// the text around the change however far its marks reach; any other change is one.
TEST_F(TabStoreTest, AnEquivalentChangeInALongTextIsNoEdit)
{
    // Normalization sorts combining marks of different classes, so a mark can move past the whole
    // run of a hundred. A check that looked just a few characters around the change would judge
    // these rows wrongly.
    const QString marks = QString(100, QChar(0x0316)); // below, a class before that of U+0301
    const QString filler = QStringLiteral("filler\n").repeated(2000);
    const QString original = filler + QStringLiteral("caf\u00e9 e") + marks + QChar(0x0301) + filler;
    // The filler is 7 x 2000 = 14,000 units long, so the accented letter, fourth in its word, is
    // at 14,003.
    const qsizetype acute = filler.size() + 3;
    // After the filler come the word, a space and the plain e, six units in all, so the marks fill
    // 14,006 to 14,105. This is the last of them, and the U+0301 follows at 14,106.
    const qsizetype lastMark = filler.size() + 6 + marks.size() - 1;
    const struct
    {
        const char *name;
        // The second row swaps the last mark with the U+0301 after it. Sorting by class puts them
        // back, so the text is equivalent. The third turns the acute into a grave accent, which no
        // sorting can undo.
        TextChange change;
        bool isEdit;
    } cases[] = {
        {"a composed letter decomposed", {acute, 1, QStringLiteral("e\u0301")}, false},
        {"marks reordered after a long run", {lastMark, 2, QString(QChar(0x0301)) + QChar(0x0316)}, false},
        {"a mark changed after a long run", {lastMark + 1, 1, QString(QChar(0x0300))}, true},
        {"a letter typed", {acute, 0, QStringLiteral("x")}, true},
    };
    for (const auto &c : cases) {
        auto store = storeWith({test::TabStoreHarness::scratchTab(original)});
        const QUuid id = store->tabs().first().id;
        TabText text = store->tab(id)->content;
        // The editor hands its text over and gets it back with the change made, whether or not the
        // store counts it as an edit. After an equivalent change the two therefore hold different
        // spellings of the same text.
        text = store->applyContentChange(id, std::move(text), c.change);
        const QString changed = QString(original).replace(c.change.position, c.change.removed, c.change.inserted);
        EXPECT_EQ(text, changed) << c.name;
        EXPECT_TRUE(store->tab(id)->content == (c.isEdit ? changed : original)) << c.name;
    }
}

TEST_F(TabStoreTest, AnEditStampsTheTabWithTheCurrentTime)
{
    auto store = storeWithOneTab();
    const QUuid id = store->tabs().first().id;
    // Moving the clock first sets the time of the edit apart from the time the tab was made;
    // otherwise a stamp left unchanged could pass.
    h.scheduler.advance(Seconds(3.25));
    store->updateContent(id, QStringLiteral("x"));
    EXPECT_EQ(store->tab(id)->lastModified, h.scheduler.now());
}

// MARK: closing

TEST_F(TabStoreTest, ClosingTheSelectedTabSelectsItsNeighbour)
{
    // The tab that moves into the closed one's place is selected: closing 1 of 0, 1, 2 selects 2.
    // Closing the last tab leaves nothing to its right, so the selection goes to its left. Closing
    // a tab that isn't selected leaves the selection alone.
    const struct
    {
        const char *name;
        int close;
        int selected;
        int expected; // index into the original three tabs
    } cases[] = {
        {"middle", 1, 1, 2},
        {"last", 2, 2, 1},
        {"first", 0, 0, 1},
        {"not the selected one", 0, 2, 2},
    };
    for (const auto &c : cases) {
        const QList<TabData> tabs{test::TabStoreHarness::scratchTab(QStringLiteral("0")),
                                  test::TabStoreHarness::scratchTab(QStringLiteral("1")),
                                  test::TabStoreHarness::scratchTab(QStringLiteral("2"))};
        auto store = storeWith(tabs, tabs.at(c.selected).id);
        store->closeTab(tabs.at(c.close).id);
        EXPECT_EQ(store->tabs().size(), 2) << c.name;
        EXPECT_EQ(store->selectedTabID(), tabs.at(c.expected).id) << c.name;
        // The harness serves all the rows, so the list grows across them; taking the last entry
        // compares this row's deletion and leaves the list empty for the next.
        EXPECT_EQ(h.cloudSync.deletedIDs.takeLast(), tabs.at(c.close).id) << c.name;
        EXPECT_TRUE(store->hasPendingSave());
    }
}

TEST_F(TabStoreTest, ClosingTheOnlyTabLeavesANewEmptyOne)
{
    auto store = storeWithOneTab();
    const QUuid old = store->tabs().first().id;
    store->closeTab(old);
    ASSERT_EQ(store->tabs().size(), 1);
    const QUuid added = store->tabs().first().id;
    EXPECT_NE(added, old);
    EXPECT_EQ(store->selectedTabID(), added);
    EXPECT_EQ(h.cloudSync.deletedIDs, QList<QUuid>{old});
    // The replacement tab is uploaded like any new tab, and the closed one is deleted in the
    // cloud, so both sides end with the same single tab.
    EXPECT_EQ(h.cloudSync.savedIDs, QList<QUuid>{added});
}

TEST_F(TabStoreTest, ClosingTheLastTabThatIsNotSelectedAddsNone)
{
    const TabData tab = test::TabStoreHarness::scratchTab(QStringLiteral("x"));
    // The stored selection names no tab and is kept as it is, so the tab closed here is not the
    // selected one. The replacement tab comes from closing the selected tab, not from the list
    // running empty.
    auto store = storeWith({tab}, QUuid::createUuid());
    store->closeTab(tab.id);
    EXPECT_TRUE(store->tabs().isEmpty());
}

// MARK: language

TEST_F(TabStoreTest, DetectionWaitsForASecondOfQuietAndServesOneTabAtATime)
{
    const TabData a = test::TabStoreHarness::scratchTab(QString());
    const TabData b = test::TabStoreHarness::scratchTab(QString());
    auto store = storeWith({a, b});
    // The restored tabs were put to the detector at start-up. Without this the counts below would
    // include those calls.
    h.detection.calls.clear();
    QList<std::pair<QUuid, QString>> detected;
    store->setOnLanguageDetected([&](const QUuid &id, const QString &language) { detected.append({id, language}); });
    h.detection.answers.insert(QStringLiteral("def f():"), {QStringLiteral("python"), 20});

    // The edits fall at 0 s, 0.5 s and 1 s. The detection for a would be due at 1 s, but the edit
    // of b at 0.5 s takes over the one timer, and b's second edit restarts it, so the single call
    // comes at 2 s and is for b.
    store->updateContent(a.id, QStringLiteral("SELECT 1"));
    h.scheduler.advance(Seconds(0.5));
    store->updateContent(b.id, QStringLiteral("def f"));
    h.scheduler.advance(Seconds(0.5));
    store->updateContent(b.id, QStringLiteral("def f():"));
    h.scheduler.advance(Seconds(0.999));
    EXPECT_TRUE(h.detection.calls.isEmpty());
    h.scheduler.advance(Seconds(0.001));
    ASSERT_EQ(h.detection.calls.size(), 1);
    EXPECT_EQ(h.detection.calls.first().text, QStringLiteral("def f():"));
    // The detector gets the name along with the text, and it is the name already renewed by this
    // edit.
    EXPECT_EQ(h.detection.calls.first().name, QStringLiteral("def f():"));
    EXPECT_EQ(detected, (QList<std::pair<QUuid, QString>>{{b.id, QStringLiteral("python")}}));
    EXPECT_EQ(store->tab(b.id)->language, QStringLiteral("python"));
    // The edit of a was displaced before its second was up, and nothing asks about it again here,
    // so it stays as it was.
    EXPECT_EQ(store->tab(a.id)->language, QStringLiteral("plain"));
}

TEST_F(TabStoreTest, ADetectionOfTheSameLanguageCallsNobody)
{
    auto store = storeWithOneTab();
    h.detection.calls.clear();
    int callbacks = 0;
    store->setOnLanguageDetected([&](const QUuid &, const QString &) { ++callbacks; });
    store->updateContent(store->tabs().first().id, QStringLiteral("just prose"));
    settle();
    // The detector did run. The callback reports a change of language, not a detection, so the
    // editor isn't made to highlight the text again for nothing.
    EXPECT_EQ(h.detection.calls.size(), 1);
    EXPECT_EQ(callbacks, 0);
}

TEST_F(TabStoreTest, ChoosingALanguageLocksItAndUnlockingDetectsAgain)
{
    auto store = storeWithOneTab();
    h.detection.calls.clear();
    const QUuid id = store->tabs().first().id;
    int callbacks = 0;
    store->setOnLanguageDetected([&](const QUuid &, const QString &) { ++callbacks; });
    // The fallback answers for texts without an entry of their own, so any detection that reached
    // the detector would turn this tab to rust.
    h.detection.fallback = {QStringLiteral("rust"), 30};

    store->updateContent(id, QStringLiteral("fn main() {}"));
    // The language chosen is the one the tab already has. Choosing it must still set the lock, or
    // the detection pending from the edit above would overrule the user.
    store->setLanguage(id, QStringLiteral("plain")); // before the pending detection runs
    h.cloudSync.savedIDs.clear();
    settle();
    EXPECT_TRUE(h.detection.calls.isEmpty()) << "the pending detection finds the lock";
    EXPECT_EQ(store->tab(id)->language, QStringLiteral("plain"));
    EXPECT_TRUE(store->tab(id)->languageLocked);

    // One more space makes this a real edit; the identical text would be dropped before the lock
    // was ever looked at.
    store->updateContent(id, QStringLiteral("fn main() { }"));
    settle();
    EXPECT_TRUE(h.detection.calls.isEmpty()) << "locked tabs are not detected";

    h.cloudSync.savedIDs.clear();
    // Unlocking asks for a detection without an edit, so the language catches up with a text that
    // is no longer being typed in.
    store->unlockLanguage(id);
    EXPECT_FALSE(store->tab(id)->languageLocked);
    settle();
    EXPECT_EQ(store->tab(id)->language, QStringLiteral("rust"));
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(h.cloudSync.savedIDs.isEmpty()) << "unlocking uploads nothing";
}

// The detector answers later, from elsewhere: an answer is applied only to the text it was
// asked about.
TEST_F(TabStoreTest, ALateAnswerIsAppliedOnlyToTheTextItWasAskedAbout)
{
    const struct
    {
        const char *name;
        // Runs between the question and its answer, when an answer can become outdated. After an
        // edit, a choice of language or a close, the answer for the earlier state has to be
        // dropped.
        std::function<void(TabStore &, const QUuid &)> meanwhile;
        QString expected; // the tab's language after the answer; empty when the tab is gone
        int callbacks;
    } cases[] = {
        {"nothing changed", [](TabStore &, const QUuid &) {}, "python", 1},
        {"edited", [](TabStore &store, const QUuid &id) { store.updateContent(id, QStringLiteral("def g():")); },
         "plain", 0},
        {"language chosen", [](TabStore &store, const QUuid &id) { store.setLanguage(id, QStringLiteral("rust")); },
         "rust", 0},
        {"closed", [](TabStore &store, const QUuid &id) { store.closeTab(id); }, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fake now holds its questions until answerPending is called, which lets the test
        // place an event between question and answer.
        h.detection.deferAnswers = true;
        h.detection.answers.insert(QStringLiteral("def f():"), {QStringLiteral("python"), 20});
        auto store = storeWithOneTab();
        // Start-up asked about the restored empty tab. Answering that first leaves the count below
        // to the question about the edit.
        h.detection.answerPending(); // the restored tab's
        const QUuid id = store->tabs().first().id;
        int callbacks = 0;
        store->setOnLanguageDetected([&](const QUuid &, const QString &) { ++callbacks; });

        store->updateContent(id, QStringLiteral("def f():"));
        h.scheduler.advance(TabStore::kDetectionDelay);
        ASSERT_EQ(h.detection.pendingCount(), 1) << "asked, not yet answered";
        EXPECT_EQ(store->tab(id)->language, QStringLiteral("plain"));
        c.meanwhile(*store, id);
        h.detection.answerPending();

        const TabData *tab = store->tab(id);
        // A closed tab is looked up as null, which gives a null QString here; Qt treats that as
        // equal to the empty string in the table.
        EXPECT_EQ(tab ? tab->language : QString(), c.expected);
        EXPECT_EQ(callbacks, c.callbacks);
        // Questions left over would be answered in the next row, after this row's store is gone.
        h.detection.answerPending(); // whatever the change asked for in turn
    }
}

TEST_F(TabStoreTest, RestoredTabsComeFirstAndTheirLanguagesFollow)
{
    // Has to be set before the store is made, as the restore asks its questions then.
    h.detection.deferAnswers = true;
    TabData python = test::TabStoreHarness::scratchTab(QStringLiteral("import os"));
    TabData edited = test::TabStoreHarness::scratchTab(QStringLiteral("fn main() {}"));
    TabData locked = test::TabStoreHarness::scratchTab(QStringLiteral("<a/>"));
    locked.language = QStringLiteral("markdown");
    locked.languageLocked = true;
    h.detection.answers.insert(python.content, {QStringLiteral("python"), 12});
    h.detection.answers.insert(edited.content, {QStringLiteral("rust"), 12});

    auto store = storeWith({python, edited, locked});
    // storeWith has already let ten seconds pass, so this is no matter of timing: the tabs are
    // usable with their stored languages for as long as the detector takes.
    EXPECT_EQ(store->tab(python.id)->language, QStringLiteral("plain")) << "the store does not wait for the detector";
    EXPECT_EQ(h.detection.pendingCount(), 2) << "locked tabs are not asked about";
    QList<std::pair<QUuid, QString>> detected;
    store->setOnLanguageDetected([&](const QUuid &id, const QString &language) { detected.append({id, language}); });
    // The question about this tab is still open, and this edit makes its answer outdated, so rust
    // must not be applied when it comes.
    store->updateContent(edited.id, QStringLiteral("fn main() { }"));

    h.detection.answerPending();
    // The callback was set after the question was asked and is still called: an editor that
    // connects late hears of answers that come later than itself.
    EXPECT_EQ(detected, (QList<std::pair<QUuid, QString>>{{python.id, QStringLiteral("python")}}));
    EXPECT_EQ(store->tab(edited.id)->language, QStringLiteral("plain"));
    EXPECT_EQ(store->tab(locked.id)->language, QStringLiteral("markdown"));
}

// MARK: cursors and the session file

TEST_F(TabStoreTest, LiveCursorPositionsWinAndAreWrittenWithTheSession)
{
    TabData a = test::TabStoreHarness::scratchTab(QStringLiteral("abcdef"));
    a.cursorPosition = 2;
    const TabData b = test::TabStoreHarness::scratchTab(QStringLiteral("b"));
    auto store = storeWith({a, b});
    // Before any position is set, the one stored in the session is used.
    EXPECT_EQ(store->cursorPosition(a.id), 2);
    store->setCursorPosition(a.id, 5);
    // A position for a tab that doesn't exist does no harm, and an unknown id reads as 0.
    store->setCursorPosition(QUuid::createUuid(), 9);
    EXPECT_EQ(store->cursorPosition(a.id), 5);
    EXPECT_EQ(store->cursorPosition(QUuid::createUuid()), 0);
    store->saveSession();
    // The save merges the live positions into what it writes. A tab whose cursor was not moved,
    // like b, is written with the position from its record.
    EXPECT_EQ(h.readSession().tabs.at(0).cursorPosition, 5);
    EXPECT_EQ(h.readSession().tabs.at(1).cursorPosition, 0);
    EXPECT_EQ(store->tab(a.id)->cursorPosition, 2) << "the record itself is untouched";
}

// A crash loses what was typed since the last write: steady typing must not hold writes back.
TEST_F(TabStoreTest, SteadyTypingIsWrittenASecondAfterTheFirstUnsavedChange)
{
    auto store = storeWithOneTab();
    const QUuid id = store->tabs().first().id;
    // Removing the file makes its next appearance the sign that a write took place.
    QFile::remove(h.sessionPath());
    // Ten keystrokes a second for 2.5 s; the written lengths show what each write held, and when.
    QString text;
    QStringList written;
    // The first key comes at 0 s, so the write is due at 1 s and holds 10 letters. The next
    // unsaved key starts a new second, giving 20 letters at 2 s, then the last 25 at 3 s. A delay
    // restarted by each key would give one write, at 3.4 s, a second after the last key at 2.4 s.
    for (int step = 1; step <= 60; ++step) {
        if (step <= 25) {
            text += u'x';
            store->updateContent(id, text);
        }
        h.scheduler.advance(Seconds(0.1));
        if (QFile::exists(h.sessionPath())) {
            written << QStringLiteral("%1 s: %2").arg(step / 10.0).arg(h.readSession().tabs.first().content.size());
            // The file is removed again after each write, or the following steps would count the
            // same write once more.
            QFile::remove(h.sessionPath());
        }
    }
    EXPECT_EQ(written.join(QStringLiteral(", ")).toStdString(), "1 s: 10, 2 s: 20, 3 s: 25");
    EXPECT_FALSE(store->hasPendingSave());
}

// The application encodes and writes on a queue of its own; the file still follows the typing.
TEST_F(TabStoreTest, ScheduledWritesOnTheSaveQueueLandAndShutDownHasTheLastWord)
{
    // Declared before the store and so destroyed after it, which matters because the store holds
    // on to the queue for its writes.
    SerialQueue queue(QStringLiteral("test.SessionSave"));
    h.saveQueue = &queue;
    auto store = storeWithOneTab();
    const QUuid id = store->tabs().first().id;
    store->updateContent(id, QStringLiteral("typed"));
    h.scheduler.advance(Seconds(1));
    // The write runs on the queue's thread, so reading the file right after advance could come too
    // early. The tests without a queue can read at once.
    store->waitForSessionWrites();
    EXPECT_EQ(h.readSession().tabs.first().content, QStringLiteral("typed"));

    // A background write held up behind other work, then the quit: the quit's text stays.
    QSemaphore release;
    // The semaphore starts at zero, so this job blocks the queue until release is called, and the
    // save that falls due next has to wait behind it.
    queue.async([&] { release.acquire(); });
    store->updateContent(id, QStringLiteral("typed more"));
    h.scheduler.advance(Seconds(1));
    store->updateContent(id, QStringLiteral("typed more, then quit"));
    // Must not wait for the queue: the queue is blocked until the line below, so waiting here
    // would hang. The waiting write holds the older text and runs later, yet it may not replace
    // what this call saves.
    store->saveSession();
    release.release();
    store->waitForSessionWrites();
    // Lets whatever the finished write posted to this thread run before the file is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.readSession().tabs.first().content, QStringLiteral("typed more, then quit"));
}

// Keys typed into a long text, handed over as an editor hands them, here and there in it: a write
// asked for holds the text of that moment however the typing goes on while it waits, and the
// last write holds the last text.
TEST_F(TabStoreTest, TypingInALongTextIsWrittenAsItStood)
{
    SerialQueue queue(QStringLiteral("test.SessionSave"));
    h.saveQueue = &queue;
    QString expected;
    // Builds more than 200,000 code units, so that the positions used below lie well inside the
    // text, with CR LF line ends that have to come back from the file unchanged.
    for (int line = 0; expected.size() < 200'000; ++line)
        expected += QStringLiteral("line %1\r\n").arg(line);
    auto store = storeWith({test::TabStoreHarness::scratchTab(expected)});
    const QUuid id = store->tabs().first().id;
    TabText text = store->tab(id)->content; // the editor's, one buffer with the store's
    const auto type = [&](qsizetype position, qsizetype removed, const QString &inserted) {
        const TextChange change{position, removed, inserted};
        // Moving the text into the call and taking it back lets the store change the one buffer in
        // place. The same change is made to expected by plain QString means, to compare with.
        text = store->applyContentChange(id, std::move(text), change);
        expected.replace(position, removed, inserted);
    };

    for (int key = 0; key < 50; ++key)
        type(100'000 + key, 0, QStringLiteral("m"));
    // The fifty letters stand at 100,000 to 100,049. These 30 units from 99,990 take ten of the
    // older text and the first twenty of those letters, so the change cuts across an earlier one.
    type(99'990, 30, QStringLiteral("\r\n"));
    // The emoji is a surrogate pair, so it adds two code units, far in front of the other changes.
    type(10, 0, QString::fromUtf16(u"😀"));
    ASSERT_EQ(store->tab(id)->content, expected);
    // After 52 changes the editor and the store still share one buffer, so a key in a long text
    // costs no second copy of it.
    EXPECT_TRUE(store->tab(id)->content.isSharedWith(text));

    // The write waits behind other work while typing goes on.
    QSemaphore release;
    queue.async([&] { release.acquire(); });
    // The save falls due and is queued behind the blocked job. The text it must write is the one
    // of this moment, kept in asked.
    h.scheduler.advance(Seconds(1));
    const QString asked = expected;
    // Each key replaces one unit by two, working backwards from 150,000 to 149,951, so the
    // positions still to come are not shifted. If the waiting write shared this buffer without
    // protection, these keys would show up in the file.
    for (int key = 0; key < 50; ++key)
        type(150'000 - key, 1, QStringLiteral("ab"));
    release.release();
    store->waitForSessionWrites();
    EXPECT_EQ(h.readSession().tabs.first().content, asked);

    // The keys typed during the wait are unsaved changes of their own and get their own write a
    // second later.
    h.scheduler.advance(Seconds(1));
    store->waitForSessionWrites();
    EXPECT_EQ(h.readSession().tabs.first().content, expected);
    EXPECT_EQ(store->tab(id)->content, expected);
    EXPECT_EQ(text, expected);
}

TEST_F(TabStoreTest, SavingAtShutDownWritesAtOnceAndEndsThePendingSave)
{
    auto store = storeWithOneTab();
    store->updateContent(store->tabs().first().id, QStringLiteral("last words"));
    EXPECT_TRUE(store->hasPendingSave());
    store->saveSession();
    EXPECT_FALSE(store->hasPendingSave());
    // Read with no clock step and no wait, so the text was on disk when saveSession returned.
    EXPECT_EQ(h.readSession().tabs.first().content, QStringLiteral("last words"));
}

TEST_F(TabStoreTest, AFailedSaveIsTriedAgainByTheNext)
{
    auto store = storeWithOneTab();
    // Kept so that the file can be put back as it was before the failed save.
    const QByteArray before = test::readFile(h.sessionPath());
    // A folder where the file should be makes the write fail.
    QFile::remove(h.sessionPath());
    QDir().mkpath(h.sessionPath());
    store->updateContent(store->tabs().first().id, QStringLiteral("new"));
    settle();
    EXPECT_TRUE(QFileInfo(h.sessionPath()).isDir());
    // rmdir takes away empty folders only, so this also relies on the failed write having left
    // nothing inside.
    QDir().rmdir(h.sessionPath());
    test::writeFile(h.sessionPath(), before);
    // Nothing was edited since the failed save. The store must still regard the text as unwritten,
    // or this call would leave the old session in place.
    store->saveSession();
    EXPECT_EQ(h.readSession().tabs.first().content, QStringLiteral("new")) << "the next save tries again";
}

TEST_F(TabStoreTest, SignalsTellObserversWhatChanged)
{
    auto store = storeWithOneTab();
    int tabs = 0;
    int selection = 0;
    QObject::connect(store.get(), &TabStore::tabsChanged, [&] { ++tabs; });
    QObject::connect(store.get(), &TabStore::selectedTabIDChanged, [&] { ++selection; });
    store->addNewTab();
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(selection, 1);
    // Setting the selection to what it already is sends no signal, so observers that set it in
    // turn do not go round in circles.
    store->setSelectedTabID(store->selectedTabID());
    EXPECT_EQ(selection, 1);
}

// MARK: telling the user

namespace {

// Session files that cannot be restored, each with the check that a path holds what it held.
struct UnrestorableSession
{
    const char *name;
    // Puts the unusable session at the harness's session path, so it has to run before the store
    // is made.
    std::function<void(const test::TabStoreHarness &)> prepare;
    // Takes whichever path the session should be at: the backup once it was moved aside, or the
    // session path itself while no copy can be kept.
    std::function<bool(const QString &backup)> isKept;
};

const UnrestorableSession kUnrestorableSessions[] = {
    {"undecodable", [](const test::TabStoreHarness &h) { h.writeSessionBytes("{\"tabs\": [{\"name\": \"half a tab"); },
     [](const QString &backup) { return test::readFile(backup) == "{\"tabs\": [{\"name\": \"half a tab"; }},
    // Unreadable whoever runs the test, root included: the next save would replace it.
    {"a folder",
     [](const test::TabStoreHarness &h) {
         // The file inside lets the check tell the folder that was moved from a new one made under
         // the same name.
         QDir().mkpath(h.sessionPath());
         test::writeFile(h.sessionPath() + QStringLiteral("/inside"), "keep me");
     },
     [](const QString &backup) { return test::readFile(backup + QStringLiteral("/inside")) == "keep me"; }},
};

// The rows above, and whatever else cannot be read at all: moved aside as it is, nothing of it
// read or copied.
QList<UnrestorableSession> unrestorableSessions(const test::TabStoreHarness &h)
{
    QList<UnrestorableSession> rows(std::begin(kUnrestorableSessions), std::end(kUnrestorableSessions));
    const QString elsewhere = h.dir.filePath(QStringLiteral("elsewhere"));
    for (const test::UnusableFile &c : test::unusableFiles(elsewhere, SessionFile::kMaximumSize)) {
        // The table above has a folder row already, with its own check of the contents.
        if (c.reason == QLatin1String("folder"))
            continue;
        // The maker is copied into the lambda, because c refers to an element of a list that is
        // gone when the loop ends, while the row is used later.
        rows.append({c.label, [make = c.make](const test::TabStoreHarness &h) { make(h.sessionPath()); }, c.isAsMade});
    }
    return rows;
}

} // namespace

TEST_F(TabStoreTest, ASessionThatCannotBeRestoredIsKeptAsideAndTheUserIsToldWhere)
{
    const test::StrictPermissions strict;
    const QString backup = h.sessionPath() + QStringLiteral(".bak");
    for (const UnrestorableSession &row : unrestorableSessions(h)) {
        SCOPED_TRACE(row.name);
        // The row before may have left a file or a folder here. QFile::remove deals with the first
        // and removeRecursively with the second.
        QFile::remove(backup);
        QDir(backup).removeRecursively();
        row.prepare(h);
        auto store = h.makeStore();
        EXPECT_TRUE(store->restoreProblem().contains(backup)) << qPrintable(store->restoreProblem());
        EXPECT_EQ(store->tabs().size(), 1) << "a fresh tab to type in";
        settle();
        // Covers both ways of saving, the delayed one and the one at quit. Either would destroy
        // the kept copy if it made a new backup from the session this run has written.
        store->saveSession();
        EXPECT_TRUE(row.isKept(backup)) << "the saves of this run leave the kept copy alone";
        EXPECT_EQ(h.readSession().tabs, store->tabs());
        EXPECT_TRUE(store->sessionWriteError().isEmpty());
        // Frees the path for the next row, whose prepare may need to make a folder or something
        // else there.
        QFile::remove(h.sessionPath());
    }
}

TEST_F(TabStoreTest, WhileNoCopyCanBeKeptTheUnrestoredSessionIsNotSavedOver)
{
    const test::StrictPermissions strict;
    const QString backup = h.sessionPath() + QStringLiteral(".bak");
    for (const UnrestorableSession &row : unrestorableSessions(h)) {
        SCOPED_TRACE(row.name);
        // As with the backup above, the path may hold a file or a folder, so both kinds are
        // removed.
        QFile::remove(h.sessionPath());
        QDir(h.sessionPath()).removeRecursively();
        // A folder that is not empty takes the backup's name: neither a write nor a rename
        // can replace it.
        QDir().mkpath(backup);
        // The folder has to hold something: a rename can replace an empty folder by another
        // folder, and the folder row would then get its backup after all.
        test::writeFile(backup + QStringLiteral("/blocker"), "x");
        row.prepare(h);
        auto store = h.makeStore();
        EXPECT_TRUE(store->restoreProblem().contains(backup)) << qPrintable(store->restoreProblem());
        store->updateContent(store->tabs().first().id, QStringLiteral("typed meanwhile"));
        settle();
        // Neither the delayed save nor the one at quit may write while the old session has no
        // copy, even though the text typed here stays unsaved. The error tells the user so and
        // names the path that is in the way.
        store->saveSession();
        EXPECT_TRUE(row.isKept(h.sessionPath())) << "the file is left as it was";
        EXPECT_TRUE(store->sessionWriteError().contains(backup)) << qPrintable(store->sessionWriteError());

        // With the name free again, the next save first moves the old session aside and then
        // writes. No restart is needed, so a user who clears the way keeps what was typed.
        QDir(backup).removeRecursively();
        store->updateContent(store->tabs().first().id, QStringLiteral("typed once a copy could be kept"));
        settle();
        EXPECT_TRUE(row.isKept(backup));
        // value(0) gives an empty tab if the list is empty, so a failed save shows as a failed
        // comparison and not as a crash.
        EXPECT_EQ(h.readSession().tabs.value(0).content, QStringLiteral("typed once a copy could be kept"));
        EXPECT_TRUE(store->sessionWriteError().isEmpty());
        QDir(backup).removeRecursively();
        QFile::remove(backup);
    }
}

TEST_F(TabStoreTest, NoProblemIsReportedForAFirstLaunchOrARestoredSession)
{
    // Has to come first: the next line writes a session, after which a launch is no longer the
    // first.
    EXPECT_EQ(h.makeStore()->restoreProblem(), QString()) << "first launch";
    EXPECT_EQ(storeWithOneTab()->restoreProblem(), QString());
    EXPECT_FALSE(QFileInfo::exists(h.sessionPath() + QStringLiteral(".bak")));
}

TEST_F(TabStoreTest, AFailedSessionWriteIsReportedUntilAWriteSucceeds)
{
    auto store = storeWithOneTab();
    QStringList reported;
    QObject::connect(store.get(), &TabStore::sessionWriteErrorChanged,
                     [&] { reported.append(store->sessionWriteError()); });
    // A folder where the file should be makes the write fail, for root as well.
    QFile::remove(h.sessionPath());
    QDir().mkpath(h.sessionPath());
    store->updateContent(store->tabs().first().id, QStringLiteral("one"));
    settle();
    // This save fails for the same reason, so the message stays the same and no signal is sent.
    // Someone typing on would otherwise be told about it every second.
    store->updateContent(store->tabs().first().id, QStringLiteral("two"));
    settle();
    // Stops the test here if nothing was reported, since first() on an empty list is not allowed.
    ASSERT_EQ(reported.size(), 1) << "told once, not at every failed write";
    EXPECT_TRUE(reported.first().contains(h.sessionPath())) << qPrintable(reported.first());
    EXPECT_EQ(store->sessionWriteError(), reported.first());

    QDir().rmdir(h.sessionPath());
    store->updateContent(store->tabs().first().id, QStringLiteral("three"));
    settle();
    // The second report is the empty string, which tells observers to take the message away.
    EXPECT_EQ(reported, QStringList({reported.first(), QString()}));
    EXPECT_EQ(h.readSession().tabs.first().content, QStringLiteral("three"));
}

TEST_F(TabStoreTest, OnAFullDiskTheSessionFileKeepsTheLastTextThatWasWritten)
{
    // Set up on the session's folder before anything is written there, so that the session lands
    // on the small disk, and declared before the store so that it outlives it.
    test::SmallFileSystem disk(QFileInfo(h.sessionPath()).path());
    // Not every machine lets a test mount a file system; there the test is skipped with the reason
    // and doesn't fail.
    if (!disk.isMounted())
        GTEST_SKIP() << qPrintable(disk.skipReason());
    auto store = storeWith({test::TabStoreHarness::scratchTab(QStringLiteral("written before the disk filled"))});
    const QByteArray before = test::readFile(h.sessionPath());
    // With an empty file the comparisons below would prove nothing about text being kept.
    ASSERT_FALSE(before.isEmpty());
    disk.fill();

    store->updateContent(store->tabs().first().id, QStringLiteral("typed on a full disk"));
    settle();
    // The old file must stay whole, byte for byte. Writing straight into it would have cut it
    // short before the lack of space was noticed.
    EXPECT_EQ(test::readFile(h.sessionPath()), before);
    // The message passes on the system's own reason, so the user can tell a full disk from other
    // failures. Case is ignored in the comparison.
    EXPECT_TRUE(store->sessionWriteError().contains(QStringLiteral("No space left"), Qt::CaseInsensitive))
        << qPrintable(store->sessionWriteError());
    store->saveSession();
    EXPECT_EQ(test::readFile(h.sessionPath()), before) << "quitting on a full disk";

    disk.release();
    // Once there is room, an ordinary edit is enough to get the text written and the error
    // cleared.
    store->updateContent(store->tabs().first().id, QStringLiteral("typed after space was freed"));
    settle();
    EXPECT_EQ(h.readSession().tabs.first().content, QStringLiteral("typed after space was freed"));
    EXPECT_EQ(store->sessionWriteError(), QString());
}
