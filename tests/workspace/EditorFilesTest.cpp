// Opening, saving and reloading files through the editor, with a real file watcher.
#include "editor/view/EditorTextView.h"
#include "fakes/CoordinatorFixture.h"
#include "fakes/QStringPrinter.h"
#include "model/PaneNodeData.h"
#include "model/SplitNodeData.h"
#include "platform/core/NotificationNames.h"
#include "platform/desktop/Alerts.h"
#include "platform/files/TextFile.h"
#include "platform/scheduling/Scheduler.h"
#include "support/TestSupport.h"
#include "workspace/EditorState.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>

#include <unistd.h>

using namespace quillet;
using namespace quillet::test;
using namespace std::chrono_literals;

namespace {

// Long enough for the watcher's 0.2 s debounce and the kernel's events.
constexpr auto kQuiet = 600ms;

// Each test writes a session to disk and then builds the coordinator from it, so tab ids are known
// before the coordinator exists. Tests that depend on the watcher build with Scheduler::main() and
// turn the event loop through waitUntil() or processEventsFor(). The launch test for dirty tabs
// steps files.scheduler by hand instead. Answers for alerts and panels are queued before the call
// that shows them, because the fakes answer inside that call.
class EditorFilesTest : public CoordinatorFixture
{
protected:
    // Turned off before any build, so that the tab counts and layouts expected below hold just the
    // tabs a test wrote. The clipboard test turns it back on before it builds.
    void SetUp() override { settings.setClipboardEnabled(false); }

    // A | B side by side, the keyboard in B.
    void buildTwoPanes()
    {
        a = scratch(QStringLiteral("A"));
        b = scratch(QStringLiteral("B"));
        // B is passed as the selected tab, which is why files opened afterwards land in the
        // right-hand pane, behind B.
        writeSession({a, b}, b.id,
                     splitNode(QStringLiteral("horizontal"), 0.5, paneNode({a.id}, a.id), paneNode({b.id}, b.id)));
        build(&Scheduler::main());
    }

    // A file tab as an earlier run stored it, over its file with the text on disk.
    TabData fileTab(const QString &name, const QByteArray &onDisk, const QString &stored, bool dirty)
    {
        // The file is written before the session, so it is not newer than the session unless a
        // test moves a time. Passing different texts for disk and store sets up a file that no
        // longer matches its tab.
        const QString path = files.filePath(name);
        writeFile(path, onDisk);
        TabData file = scratch(name, stored);
        file.fileURL = QUrl::fromLocalFile(path);
        file.isDirty = dirty;
        return file;
    }

    // One file tab (selected) beside a scratch tab.
    QUuid buildWithFile(const QString &name, const QString &text, bool dirty = false, const QString &storedText = {})
    {
        // A clean tab stores exactly what is on disk, so storedText counts only when dirty is set.
        // With "old", true and "mine", the disk holds "old" and the store holds "mine"; without
        // the flag both hold the same text.
        const TabData file = fileTab(name, text.toUtf8(), dirty ? storedText : text, dirty);
        // The file tab is the selected one, so its editor is there right after the build and
        // saveFile() or closeFocusedTab() acts on it.
        writeSession({scratch(QStringLiteral("Other")), file}, file.id);
        build(&Scheduler::main());
        return file.id;
    }

    QUrl fileURL(const QString &name) const { return QUrl::fromLocalFile(files.filePath(name)); }
    // Inserts through a cursor on the document, as an edit with its own undo step, so the tab
    // turns dirty the way it does under real typing. Replacing the whole text would not test that.
    // The caret ends behind the new text: "text" with " more" gives "text more".
    void type(const QUuid &id, const QString &text)
    {
        QTextCursor cursor = view(id)->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        view(id)->setTextCursor(cursor);
    }
    // New tabs go to the end of the store's list, so right after an open this is the tab just
    // added. Copy what you need from it before tabs are added or closed.
    const TabData &lastTab() const { return store->tabs().constLast(); }

    // Filled by buildTwoPanes(); tests that write another session leave both default-constructed.
    TabData a;
    TabData b;
};

TEST_F(EditorFilesTest, OpeningAFileAddsItsTabToTheFocusedPane)
{
    buildTwoPanes();
    writeFile(files.filePath(QStringLiteral("notes.md")), "# Notes");
    // Takes away what the build posted, so that the list read after openFile() holds just the
    // notifications of the open itself.
    takePosted(notifications::markdownStateChanged);

    coordinator->openFile(fileURL(QStringLiteral("notes.md")));

    // Reads as a horizontal split at 0.50 with two panes parted by a bar. The star marks the
    // selected tab of each pane, so A keeps its star while notes.md takes it over from B.
    EXPECT_EQ(layout(), QStringLiteral("H0.50[A* | B notes.md*]"));
    const QUuid id = lastTab().id;
    EXPECT_EQ(view(id)->text(), QStringLiteral("# Notes"));
    EXPECT_EQ(store->selectedTabID(), id);
    EXPECT_TRUE(coordinator->fileWatcher().isWatching(fileURL(QStringLiteral("notes.md"))));
    EXPECT_TRUE(store->scopedAccessTabIDs().contains(id));
    EXPECT_EQ(recentDocuments.recentDocumentURLs(), QList<QUrl>{fileURL(QStringLiteral("notes.md"))});
    const QList<Notification> posted = takePosted(notifications::markdownStateChanged);
    ASSERT_FALSE(posted.isEmpty());
    // Several notifications may be posted on the way; the last one carries the state that
    // listeners are left with.
    EXPECT_TRUE(posted.constLast().userInfo.value(QStringLiteral("isMarkdown")).toBool());
    EXPECT_FALSE(posted.constLast().userInfo.value(QStringLiteral("isPreviewing")).toBool());
}

TEST_F(EditorFilesTest, OpeningAnOpenFileSelectsItsTab)
{
    const QUuid id = buildWithFile(QStringLiteral("a.txt"), QStringLiteral("text"));
    // Moves the selection to the scratch tab first. Otherwise the file's tab would be selected
    // already and openFile() could do nothing and still pass.
    kit().selectTab(kitID(store->tabs().constFirst().id));
    // Forgets the accesses started by the build, so an empty list afterwards shows that openFile()
    // reused the tab's access and did not start a second one.
    files.fileAccess.started.clear();

    coordinator->openFile(fileURL(QStringLiteral("a.txt")));
    EXPECT_EQ(layout(), QStringLiteral("Other a.txt*"));
    EXPECT_EQ(store->selectedTabID(), id);
    EXPECT_TRUE(files.fileAccess.started.isEmpty());
    EXPECT_EQ(recentDocuments.recentDocumentURLs().size(), 1);
}

TEST_F(EditorFilesTest, AFileThatCannotBeReadOpensNoTab)
{
    buildTwoPanes();
    // The length is given because the bytes include a zero, at which a plain C string would end.
    // 0xff can't occur anywhere in UTF-8, so decoding fails at the first byte.
    writeFile(files.filePath(QStringLiteral("binary.txt")), QByteArray("\xff\xfe\x00\x01", 4));
    coordinator->openFile(fileURL(QStringLiteral("binary.txt")));
    EXPECT_EQ(layout(), QStringLiteral("H0.50[A* | B*]"));
    EXPECT_EQ(store->tabs().size(), 2);
    // The two scratch tabs have no file, so this one entry comes from the failed open: the URL is
    // listed although no tab was added.
    EXPECT_EQ(recentDocuments.recentDocumentURLs().size(), 1);
    // No tab holds the file, so the access ends at once.
    EXPECT_EQ(files.fileAccess.stopped, QList<QUrl>{fileURL(QStringLiteral("binary.txt"))});
}

TEST_F(EditorFilesTest, AFileThatCannotBeOpenedIsNamedInAnAlertThatSaysWhy)
{
    buildTwoPanes();
    // Each case carries a label for the failure message, the path to open and a piece of the
    // reason the alert must give. The size limit is passed in so that the cases follow TextFile if
    // it changes.
    QList<HostilePath> cases = makeHostilePaths(files.filePath(QString()), TextFile::kMaximumSize);
    // In UTF-8, 0xe9 starts a three-byte sequence, but the text ends there, so the file is invalid
    // even though its first three letters are plain ASCII.
    writeFile(files.filePath(QStringLiteral("latin1.txt")), "caf\xe9");
    // Sixteen bytes: eight of signature, four of chunk length and four of chunk name. The count is
    // needed for the zero bytes, and 0x89 can't begin a UTF-8 character.
    writeFile(files.filePath(QStringLiteral("image.png")), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    cases.append({{"missing", files.filePath(QStringLiteral("missing.txt")), QStringLiteral("No such file")},
                  {"not UTF-8", files.filePath(QStringLiteral("latin1.txt")), QStringLiteral("not UTF-8")},
                  {"binary", files.filePath(QStringLiteral("image.png")), QStringLiteral("not UTF-8")}});
    // Permissions do not bind root, which some test machines run as.
    if (::geteuid() != 0) {
        const QString locked = files.filePath(QStringLiteral("locked.txt"));
        writeFile(locked, "secret");
        // Write permission alone leaves the file in place and visible, but opening it for reading
        // fails.
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        cases.append({"no permission", locked, QStringLiteral("Permission denied")});
    }
    for (const HostilePath &c : cases) {
        // Cleared for each case, so that exactly one alert must come from the open that follows,
        // not from an earlier path.
        files.alerts.alerts.clear();
        coordinator->openFile(QUrl::fromLocalFile(c.path));
        ASSERT_EQ(files.alerts.alerts.size(), 1) << c.label;
        const Alerts::Alert &alert = files.alerts.alerts.constFirst();
        EXPECT_EQ(alert.messageText, QStringLiteral("Can't open \"%1\"").arg(c.path)) << c.label;
        // Only a part is compared, since the full text may hold more than the reason. The title
        // above is compared whole because it must name the exact path.
        EXPECT_TRUE(alert.informativeText.contains(c.reason)) << c.label << ": " << qPrintable(alert.informativeText);
        EXPECT_EQ(alert.style, Alerts::Style::Warning) << c.label;
        EXPECT_EQ(layout(), QStringLiteral("H0.50[A* | B*]")) << c.label;
    }
}

TEST_F(EditorFilesTest, TheOpenPanelOpensEveryChosenFileInOrder)
{
    buildTwoPanes();
    writeFile(files.filePath(QStringLiteral("one.txt")), "1");
    writeFile(files.filePath(QStringLiteral("two.txt")), "2");
    files.alerts.openPanelAnswer = {files.filePath(QStringLiteral("one.txt")), files.filePath(QStringLiteral("two.txt"))};
    // Without a URL, openFile() asks through the open panel, which the fake answers at once with
    // the two paths set above.
    coordinator->openFile();
    ASSERT_EQ(files.alerts.openPanels.size(), 1);
    EXPECT_TRUE(files.alerts.openPanels.constFirst().allowsMultipleSelection);
    EXPECT_FALSE(files.alerts.openPanels.constFirst().canChooseDirectories);
    EXPECT_EQ(layout(), QStringLiteral("H0.50[A* | B one.txt two.txt*]"));
}

// Files opened together are selected in turn, but only the one left in front is shown: the
// others get their editors when first shown, with their files' texts, and close without one.
TEST_F(EditorFilesTest, FilesOpenedTogetherGetTheirEditorsOnlyWhenShown)
{
    buildTwoPanes();
    QList<QUrl> urls;
    for (const char *name : {"one.txt", "two.txt", "three.txt"}) {
        writeFile(files.filePath(QString::fromLatin1(name)), QByteArray(name).append(" text"));
        urls.append(fileURL(QString::fromLatin1(name)));
    }
    // Handed over in one call, unlike separate openFile() calls, so the coordinator can tell that
    // the first two won't stay in front.
    coordinator->openFiles(urls);
    EXPECT_EQ(layout(), QStringLiteral("H0.50[A* | B one.txt two.txt three.txt*]"));
    // Skips A and B, which come first in the store; the size is asserted next because the lines
    // below index all three.
    const QList<TabData> opened = store->tabs().mid(2);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(coordinator->editorState(kitID(opened.at(0).id)), nullptr);
    EXPECT_EQ(coordinator->editorState(kitID(opened.at(1).id)), nullptr);
    ASSERT_NE(coordinator->editorState(kitID(opened.at(2).id)), nullptr);
    EXPECT_EQ(coordinator->editorState(kitID(opened.at(2).id))->textView()->text(), QStringLiteral("three.txt text"));
    // Followed all the same.
    EXPECT_TRUE(coordinator->fileWatcher().isWatching(fileURL(QStringLiteral("one.txt"))));

    // Closes a tab that has no editor. Its store entry and its watch must both go even though
    // there is no editor to tear down.
    kit().closeTab(kitID(opened.at(0).id));
    EXPECT_EQ(store->tab(opened.at(0).id), nullptr);
    EXPECT_FALSE(coordinator->fileWatcher().isWatching(fileURL(QStringLiteral("one.txt"))));
    kit().selectTab(kitID(opened.at(1).id));
    ASSERT_NE(coordinator->editorState(kitID(opened.at(1).id)), nullptr);
    EXPECT_EQ(coordinator->editorState(kitID(opened.at(1).id))->textView()->text(), QStringLiteral("two.txt text"));
    expectMapsConsistent();
}

// A dirty file tab not shown since launch is saved from the store's text when closing it asks.
TEST_F(EditorFilesTest, ADirtyFileTabNeverShownIsSavedWhenItCloses)
{
    const TabData file = fileTab(QStringLiteral("a.txt"), "on disk", QStringLiteral("edited before the last quit"), true);
    const TabData front = scratch(QStringLiteral("Front"));
    // Front is selected, so the dirty tab stays behind it and the build makes no editor for it.
    // The store then holds the sole copy of the edited text.
    writeSession({file, front}, front.id);
    build(&Scheduler::main());
    ASSERT_EQ(coordinator->editorState(kitID(file.id)), nullptr);

    // Queued before the close, since the question is asked and answered inside closeTab(). The
    // first button saves, as the file's new text shows below.
    files.alerts.modalAnswers = {Alerts::kFirstButton};
    kit().closeTab(kitID(file.id));
    EXPECT_EQ(store->tab(file.id), nullptr);
    EXPECT_EQ(TextFile::read(file.fileURL->toLocalFile()), QStringLiteral("edited before the last quit"));
    expectMapsConsistent();
}

TEST_F(EditorFilesTest, ALargeBatchOfFilesOpensCompleteAndInOrderWithOneAlertAtTheEnd)
{
    buildTwoPanes();
    // A whole folder on the command line: far more files than are opened in one go, one of
    // them missing and another already open.
    constexpr int kFiles = int(EditorCoordinator::kFilesOpenedAtOnce) * 5;
    QList<QUrl> urls;
    QStringList expected;
    for (int i = 0; i < kFiles; ++i) {
        // Padded to three digits so that the number sits at a fixed place: "file-007.txt" has it
        // at offset 5, where the check below reads it back. This holds for up to a thousand files.
        const QString name = QStringLiteral("file-%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        // File 7 is not written but its URL is still handed over, so the batch has to go on past a
        // failure in its middle.
        if (i != 7)
            writeFile(files.filePath(name), QStringLiteral("text of %1\n").arg(i).repeated(200 + i).toUtf8());
        urls.append(fileURL(name));
        if (i != 7)
            expected.append(name);
    }
    // Names file-003.txt a second time, at the very end. It must not get a second tab, yet it has
    // to end up selected, ahead of the last new file.
    urls.append(urls.at(3));
    coordinator->openFiles(urls);
    EXPECT_TRUE(files.alerts.alerts.isEmpty()) << "the alert comes once the batch is done";
    // Only part of the batch is open when openFiles() returns; the rest needs turns of the event
    // loop, which waitUntil() gives it.
    ASSERT_TRUE(waitUntil([&] { return !coordinator->isOpeningFiles(); }));

    QStringList opened;
    for (const TabData &tab : store->tabs()) {
        if (!tab.fileURL)
            continue;
        opened.append(tab.name);
        const int i = tab.name.mid(5, 3).toInt();
        // Every file has its own number and its own line count, 200 + i, so a text that was cut
        // short or put in the wrong tab doesn't match.
        EXPECT_EQ(tab.content, QStringLiteral("text of %1\n").arg(i).repeated(200 + i)) << qPrintable(tab.name);
    }
    // The list is in tab order, so this covers order, the gap at 7 and the repeated file 3, which
    // is expected once.
    EXPECT_EQ(opened, expected);
    // The last file handed over ends selected, as had each been selected in turn.
    ASSERT_TRUE(store->selectedTabID());
    EXPECT_EQ(storeTab(*store->selectedTabID())->fileURL, urls.constLast());
    const std::optional<KitTab> shown = kit().selectedTab(kit().focusedPane());
    ASSERT_TRUE(shown);
    EXPECT_EQ(nameOf(shown->id), QStringLiteral("file-003.txt"));
    ASSERT_EQ(files.alerts.alerts.size(), 1);
    EXPECT_TRUE(files.alerts.alerts.constFirst().messageText.contains(QStringLiteral("file-007.txt")))
        << qPrintable(files.alerts.alerts.constFirst().messageText);
    expectMapsConsistent();
}

TEST_F(EditorFilesTest, DroppedFilesOpenAsTabs)
{
    buildTwoPanes();
    writeFile(files.filePath(QStringLiteral("dropped.txt")), "d");
    // The payload is a string where a list of URLs is expected; it must be ignored, and the tab
    // count stays at two.
    files.notifications.post(notifications::editorTextViewFileDrop, nullptr, {{QStringLiteral("urls"), QStringLiteral("not a list")}});
    EXPECT_EQ(store->tabs().size(), 2);
    files.notifications.post(notifications::editorTextViewFileDrop, nullptr,
                             {{QStringLiteral("urls"), QVariant::fromValue(QList<QUrl>{fileURL(QStringLiteral("dropped.txt"))})}});
    EXPECT_EQ(layout(), QStringLiteral("H0.50[A* | B dropped.txt*]"));
}

TEST_F(EditorFilesTest, ACleanTabReloadsSilentlyWhenItsFileChanges)
{
    const QUuid id = buildWithFile(QStringLiteral("a.txt"), QStringLiteral("a long first version"));
    // Typing and then saving leaves a clean tab with an undo step behind it. Without that step,
    // the undo check after the reload would prove nothing.
    type(id, QStringLiteral("!"));
    coordinator->saveFile();
    ASSERT_FALSE(store->tab(id)->isDirty);
    // The saved text has 21 characters, so 18 is a valid caret. "short" has five, so after the
    // reload the caret is cut from 18 to 5.
    view(id)->setSelectedRange({18, 0});

    writeFile(files.filePath(QStringLiteral("a.txt")), "short");
    ASSERT_TRUE(waitUntil([&] { return view(id)->text() == QStringLiteral("short"); }));
    EXPECT_TRUE(files.alerts.alerts.isEmpty());
    EXPECT_EQ(store->tab(id)->content, QStringLiteral("short"));
    EXPECT_FALSE(store->tab(id)->isDirty);
    EXPECT_FALSE(kit().tab(kitID(id))->isDirty);
    // The caret keeps its offset, cut to the shorter text; the edit before cannot be undone.
    EXPECT_EQ(view(id)->selectedRange(), (TextRange{5, 0}));
    EXPECT_FALSE(view(id)->document()->isUndoAvailable());

    // The watch was renewed: the next change is noticed too.
    writeFile(files.filePath(QStringLiteral("a.txt")), "third");
    EXPECT_TRUE(waitUntil([&] { return view(id)->text() == QStringLiteral("third"); }));
}

// The disk goes from "old" to "mine", the text the tab already has. There is nothing to choose
// between, so no alert comes, and the tab stays dirty.
TEST_F(EditorFilesTest, ADirtyTabWhoseFileGetsItsOwnTextIsLeftAlone)
{
    const QUuid id = buildWithFile(QStringLiteral("a.txt"), QStringLiteral("old"), true, QStringLiteral("mine"));
    writeFile(files.filePath(QStringLiteral("a.txt")), "mine");
    // Nothing is expected to happen, so there is no condition to wait for; the test has to outlast
    // the debounce before it looks.
    processEventsFor(kQuiet);
    EXPECT_TRUE(files.alerts.alerts.isEmpty());
    EXPECT_TRUE(store->tab(id)->isDirty);
}

// One answer to the "modified externally" alert and what the tab must hold afterwards. The watcher
// test and the launch test share these cases, so both ways of asking must treat an answer alike.
struct ChangedCase
{
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char *name;
    // A button of the alert, or Alerts::kDismissed when it goes away without a choice, which must
    // keep the edits.
    int answer;
    QString expectText;
    bool expectDirty;
};

class EditorFileChanged : public EditorFilesTest, public ::testing::WithParamInterface<ChangedCase>
{
};

TEST_P(EditorFileChanged, ADirtyTabAsksBeforeReloading)
{
    const QUuid id = buildWithFile(QStringLiteral("a.txt"), QStringLiteral("old"), true, QStringLiteral("mine"));
    files.alerts.modalAnswers = {GetParam().answer};
    writeFile(files.filePath(QStringLiteral("a.txt")), "theirs");
    ASSERT_TRUE(waitUntil([&] { return !files.alerts.alerts.isEmpty(); }));
    // The alert can be listed before its answer has been acted on, so the loop runs a little
    // longer before the texts are compared.
    processEventsFor(100ms);
    const Alerts::Alert &alert = files.alerts.alerts.constFirst();
    EXPECT_EQ(alert.messageText, QStringLiteral("\"a.txt\" has been modified externally."));
    EXPECT_EQ(alert.buttonTitles, (QStringList{QStringLiteral("Reload"), QStringLiteral("Keep my changes")}));
    EXPECT_EQ(alert.style, Alerts::Style::Informational);
    // Reloading cannot be undone: a Return in flight must keep the edits.
    EXPECT_EQ(alert.buttonTitles.value(alert.defaultButton), QStringLiteral("Keep my changes"));
    // The text is checked in the editor and in the store, and the dirty mark in the store and in
    // the tab bar's model, since each is held apart and must follow the answer.
    EXPECT_EQ(view(id)->text(), GetParam().expectText);
    EXPECT_EQ(store->tab(id)->content, GetParam().expectText);
    EXPECT_EQ(store->tab(id)->isDirty, GetParam().expectDirty);
    EXPECT_EQ(kit().tab(kitID(id))->isDirty, GetParam().expectDirty);
}

INSTANTIATE_TEST_SUITE_P(Answers, EditorFileChanged,
                         ::testing::Values(ChangedCase{"Reload", Alerts::kFirstButton, QStringLiteral("theirs"), false},
                                           ChangedCase{"Keep", Alerts::kSecondButton, QStringLiteral("mine"), true},
                                           ChangedCase{"Dismissed", Alerts::kDismissed, QStringLiteral("mine"), true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The file of a dirty tab was changed while Quillet was not running: the launch asks, as the
// watcher would have, once the editor is built.
TEST_P(EditorFileChanged, ALaunchAsksAboutADirtyTabWhoseFileChangedMeanwhile)
{
    const TabData file = fileTab(QStringLiteral("a.txt"), "theirs", QStringLiteral("mine"), true);
    writeSession({scratch(QStringLiteral("Other")), file}, file.id);
    // The helpers wrote the file before the session, so it would look like the older of the two.
    // Moving the session a minute back makes the file the newer one, as if changed after the last
    // quit.
    setModifiedSecondsFromNow(files.sessionPath(), -60);
    files.alerts.modalAnswers = {GetParam().answer};

    build(nullptr, false);
    EXPECT_TRUE(files.alerts.alerts.isEmpty()) << "not while the editor is being built";
    // Advancing by zero runs what is already due. The question is queued during the build and
    // asked here, when there is an editor to reload.
    files.scheduler.advance(Seconds(0));

    ASSERT_EQ(files.alerts.alerts.size(), 1);
    EXPECT_EQ(files.alerts.alerts.constFirst().messageText, QStringLiteral("\"a.txt\" has been modified externally."));
    EXPECT_EQ(view(file.id)->text(), GetParam().expectText);
    EXPECT_EQ(store->tab(file.id)->isDirty, GetParam().expectDirty);
    EXPECT_EQ(kit().tab(kitID(file.id))->isDirty, GetParam().expectDirty);
}

// "Keep my changes" answers for the file as the alert found it: Save then writes over it without
// asking. A file changed again, and not yet taken in when Save comes, is asked about first.
TEST_F(EditorFilesTest, SavingAsksAboutAChangedFileUnlessKeepMyChangesAnsweredForIt)
{
    const QString path = files.filePath(QStringLiteral("a.txt"));
    const QUuid id = buildWithFile(QStringLiteral("a.txt"), QStringLiteral("old"), true, QStringLiteral("mine"));
    files.alerts.modalAnswers = {Alerts::kSecondButton};
    writeFile(path, "theirs");
    ASSERT_TRUE(waitUntil([&] { return files.alerts.alerts.size() == 1; }));
    // The user has already chosen their own text over "theirs", so Save writes "mine" and the
    // alert count stays at one.
    coordinator->saveFile();
    EXPECT_EQ(files.alerts.alerts.size(), 1);
    EXPECT_EQ(readFile(path), QByteArray("mine"));
    EXPECT_FALSE(kit().tab(kitID(id))->isDirty);
    // Lets the events of that save pass, so that what follows is a change of its own.
    processEventsFor(kQuiet);

    // Another text of the same length, at the same time, saved over before the watcher tells.
    type(id, QStringLiteral("!"));
    const QDateTime modified = QFileInfo(path).lastModified();
    // "MINE" has four bytes like "mine", and its time is set back below, so size and time both
    // match the last save. No events run before saveFile(), so Save itself has to find the change.
    writeFile(path, "MINE");
    QFile file(path);
    // setFileTime() needs an open file. ReadWrite is used because WriteOnly alone would empty it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    // Save takes just the first of these, as the alert count going from one to two shows. The
    // third button leaves both sides alone: the disk keeps "MINE" and the tab keeps "mine!" and
    // its dirty mark.
    files.alerts.modalAnswers = {Alerts::kThirdButton, Alerts::kSecondButton};
    coordinator->saveFile();
    ASSERT_EQ(files.alerts.alerts.size(), 2);
    EXPECT_EQ(files.alerts.alerts.constLast().messageText,
              QStringLiteral("\"a.txt\" has been changed on disk since Quillet last read or saved it."));
    EXPECT_EQ(readFile(path), QByteArray("MINE"));
    EXPECT_TRUE(kit().tab(kitID(id))->isDirty);
    EXPECT_EQ(view(id)->text(), QStringLiteral("mine!"));
}

TEST_F(EditorFilesTest, ALaunchShowsTheNewTextOfACleanTabWhoseFileChangedMeanwhile)
{
    // The file is older than the session here, and its text still wins: a clean tab has no edits
    // to lose, so no alert is needed.
    const TabData file = fileTab(QStringLiteral("a.txt"), "theirs", QStringLiteral("as last saved"), false);
    writeSession({file}, file.id);
    build();
    EXPECT_TRUE(files.alerts.alerts.isEmpty());
    EXPECT_EQ(view(file.id)->text(), QStringLiteral("theirs"));
    EXPECT_FALSE(store->tab(file.id)->isDirty);
}

TEST_F(EditorFilesTest, ATabThatClosesWhileTheFileAlertIsOpenIsNotReloaded)
{
    const QUuid id = buildWithFile(QStringLiteral("a.txt"), QStringLiteral("old"), true, QStringLiteral("mine"));
    // The answers in the order they are taken: the close's "Don't save" inside, then "Reload".
    files.alerts.modalAnswers = {Alerts::kSecondButton, Alerts::kFirstButton};
    // The user closes the tab (without saving) from another window while the alert is open.
    files.alerts.whileModalRuns = [&] {
        // The close shows an alert of its own, which would run this hook again and close the tab a
        // second time.
        files.alerts.whileModalRuns = nullptr;
        kit().closeTab(kitID(id));
    };
    writeFile(files.filePath(QStringLiteral("a.txt")), "theirs");
    ASSERT_TRUE(waitUntil([&] { return store->tab(id) == nullptr; }));
    // Gives the outer alert's "Reload" time to take effect on a tab that is already gone; it must
    // not bring the tab back.
    processEventsFor(100ms);
    EXPECT_EQ(layout(), QStringLiteral("Other*"));
    EXPECT_EQ(files.alerts.alerts.size(), 2);
    // Closing without saving must leave the outside text on disk, not "mine".
    EXPECT_EQ(readFile(files.filePath(QStringLiteral("a.txt"))), QByteArray("theirs"));
}

TEST_F(EditorFilesTest, SaveAsOnAScratchTabWatchesTheNewFile)
{
    const TabData note = scratch(QStringLiteral("note"), QStringLiteral("note text"));
    writeSession({note}, note.id);
    build(&Scheduler::main());
    files.alerts.savePanelAnswer = files.filePath(QStringLiteral("note.txt"));
    coordinator->saveFileAs();
    EXPECT_EQ(kit().tab(kitID(note.id))->title, QStringLiteral("note.txt"));
    EXPECT_TRUE(coordinator->fileWatcher().isWatching(fileURL(QStringLiteral("note.txt"))));

    // Changing the file from outside tests the whole way from watch to editor, which isWatching()
    // alone does not.
    writeFile(files.filePath(QStringLiteral("note.txt")), "changed outside");
    EXPECT_TRUE(waitUntil([&] { return view(note.id)->text() == QStringLiteral("changed outside"); }));
}

TEST_F(EditorFilesTest, SaveOnAScratchTabWatchesTheFileItChose)
{
    const TabData note = scratch(QStringLiteral("note"), QStringLiteral("note text"));
    writeSession({note}, note.id);
    build(&Scheduler::main());
    files.alerts.savePanelAnswer = files.filePath(QStringLiteral("saved.txt"));
    // The tab has no file yet, so Save asks for one through the save panel, as Save As does. The
    // reload below shows that the chosen file is then watched on this path too.
    coordinator->saveFile();
    writeFile(files.filePath(QStringLiteral("saved.txt")), "changed outside");
    EXPECT_TRUE(waitUntil([&] { return view(note.id)->text() == QStringLiteral("changed outside"); }));
}

TEST_F(EditorFilesTest, SaveAsMovesTheWatchToTheNewFile)
{
    const QUuid id = buildWithFile(QStringLiteral("old.txt"), QStringLiteral("text"));
    files.alerts.savePanelAnswer = files.filePath(QStringLiteral("new.md"));
    coordinator->saveFileAs();
    EXPECT_FALSE(coordinator->fileWatcher().isWatching(fileURL(QStringLiteral("old.txt"))));
    EXPECT_TRUE(coordinator->fileWatcher().isWatching(fileURL(QStringLiteral("new.md"))));
    // The editor takes the language of the new extension.
    EXPECT_TRUE(coordinator->isFocusedTabMarkdown());

    // The old file is changed first and given time to be noticed. The editor still showing "text"
    // proves that its watch is gone, before the new file's watch is tried.
    writeFile(files.filePath(QStringLiteral("old.txt")), "the old file changed");
    processEventsFor(kQuiet);
    EXPECT_EQ(view(id)->text(), QStringLiteral("text"));
    writeFile(files.filePath(QStringLiteral("new.md")), "the new file changed");
    EXPECT_TRUE(waitUntil([&] { return view(id)->text() == QStringLiteral("the new file changed"); }));
}

TEST_F(EditorFilesTest, SavingWritesTheFileAndClearsTheDirtyMark)
{
    const QUuid id = buildWithFile(QStringLiteral("a.txt"), QStringLiteral("text"));
    type(id, QStringLiteral(" more"));
    EXPECT_TRUE(kit().tab(kitID(id))->isDirty);
    coordinator->saveFile();
    EXPECT_EQ(readFile(files.filePath(QStringLiteral("a.txt"))), QByteArray("text more"));
    EXPECT_FALSE(kit().tab(kitID(id))->isDirty);
    // Our own save is no outside change.
    processEventsFor(kQuiet);
    EXPECT_TRUE(files.alerts.alerts.isEmpty());
    EXPECT_EQ(view(id)->text(), QStringLiteral("text more"));
}

TEST_F(EditorFilesTest, SaveOnTheClipboardTabDoesNothing)
{
    // Must come before the build, which makes the clipboard tab. The tab's id is dereferenced
    // below and has a value only while the clipboard is on.
    settings.setClipboardEnabled(true);
    buildTwoPanes();
    kit().selectTab(*coordinator->clipboardTabID());
    coordinator->saveFile();
    coordinator->saveFileAs();
    // A tab without a file would otherwise ask where to save, so the absence of panels shows that
    // both commands stopped early.
    EXPECT_TRUE(files.alerts.savePanels.isEmpty());
}

TEST_F(EditorFilesTest, AClosedFileTabStopsWatching)
{
    const QUuid id = buildWithFile(QStringLiteral("a.txt"), QStringLiteral("text"));
    // The tab is clean, so it closes without a question and no answer needs to be queued.
    coordinator->closeFocusedTab();
    EXPECT_EQ(store->tab(id), nullptr);
    EXPECT_FALSE(coordinator->fileWatcher().isWatching(fileURL(QStringLiteral("a.txt"))));
    writeFile(files.filePath(QStringLiteral("a.txt")), "changed");
    processEventsFor(kQuiet);
    EXPECT_TRUE(files.alerts.alerts.isEmpty());
}

} // namespace

// A file tab behind another has no editor until it is first shown; its file is followed all the
// same, and showing the tab shows the file's new text.
TEST_F(EditorFilesTest, AFileTabNotShownYetFollowsItsFileAndShowsTheNewText)
{
    // Disk and store start with the same text, so the launch has nothing to take in and "second"
    // can only arrive through the watcher.
    const TabData file = fileTab(QStringLiteral("a.txt"), "first", QStringLiteral("first"), false);
    const QString path = file.fileURL->toLocalFile();
    const TabData front = scratch(QStringLiteral("Front"));
    writeSession({file, front}, front.id);
    build(&Scheduler::main());
    ASSERT_EQ(coordinator->editorState(kitID(file.id)), nullptr);

    writeFile(path, "second");
    // Polls the store, because the hidden tab has no editor to look at. The text is taken in there
    // first, and the editor made later starts from it.
    ASSERT_TRUE(waitUntil([&] { return store->tab(file.id)->content == QStringLiteral("second"); }));
    EXPECT_TRUE(files.alerts.alerts.isEmpty());
    EXPECT_EQ(view(file.id)->text(), QStringLiteral("second"));
}
