// Keeping the editors in step: typing, settings, detected languages, the Markdown preview and
// changes from the cloud.
#include "editor/highlight/SyntaxHighlightCoordinator.h"
#include "editor/view/EditorContentView.h"
#include "editor/view/EditorTextView.h"
#include "editor/view/LineNumberGutterView.h"
#include "fakes/CoordinatorFixture.h"
#include "fakes/QStringPrinter.h"
#include "fakes/SpellingMarks.h"
#include "model/CloudTabRecord.h"
#include "platform/core/NotificationNames.h"
#include "platform/desktop/Alerts.h"
#include "workspace/EditorState.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>
#include <QTextCursor>

using namespace quillet;
using namespace quillet::test;

namespace {

// Each test saves a session, builds the coordinator from it and then drives one source of change:
// the editor view, the settings, a detected language, a cloud merge or a notification. It then
// compares what the store, the tab bar and the editor hold. The session must be written before
// build(), and counters and posted notifications are read after it, so that launch work is not
// counted.
class EditorUpdatesTest : public CoordinatorFixture
{
protected:
    // Keeps the clipboard tab out of layouts and tab counts, which then list the session's tabs
    // alone. A test about the clipboard tab turns the setting on again before build().
    void SetUp() override { settings.setClipboardEnabled(false); }

    // Edits the document through a cursor, without key events, so nothing that depends on key
    // handling runs. textCursor() hands out a copy, which is set back after the insertion so that
    // the next call goes on from there: "a" and then "b" at the start of "# Notes" give "ab#
    // Notes".
    void type(const QUuid &id, const QString &text)
    {
        QTextCursor cursor = view(id)->textCursor();
        cursor.insertText(text);
        view(id)->setTextCursor(cursor);
    }

    // A Markdown scratch tab, selected, with its preview open.
    QUuid buildPreviewing()
    {
        // togglePreview() takes no tab and works on the focused one, so the notes must be the
        // session's selected tab. The second tab leaves one in the bar when a test closes the
        // notes.
        const TabData notes = scratch(QStringLiteral("Notes"), QStringLiteral("# Notes"), QStringLiteral("markdown"));
        writeSession({scratch(QStringLiteral("Other")), notes}, notes.id);
        build();
        coordinator->togglePreview();
        EXPECT_TRUE(coordinator->previewManager().isPreviewing(kitID(notes.id)));
        return notes.id;
    }

    // The record's title is the text up to the first line feed: "Renamed\nnew text" is titled
    // "Renamed". A text of one line is its own title in full.
    CloudTabRecord remote(const QUuid &id, const QString &content, double modified = 900000000.0)
    {
        return CloudTabRecord{id, content.section(u'\n', 0, 0), content, QStringLiteral("plain"), false, Timestamp(modified)};
    }
};

TEST_F(EditorUpdatesTest, TypingDirtiesAndRenamesTheTabInTheBar)
{
    const TabData tab = scratch(QStringLiteral("Untitled"));
    writeSession({tab}, tab.id);
    build();
    // The tab starts empty, so the typed text is the whole content. Its first line alone becomes
    // the title, replacing "Untitled", while the store gets both lines.
    type(tab.id, QStringLiteral("Shopping list\n- milk"));
    const std::optional<KitTab> kitTab = kit().tab(kitID(tab.id));
    EXPECT_EQ(kitTab->title, QStringLiteral("Shopping list"));
    EXPECT_TRUE(kitTab->isDirty);
    EXPECT_EQ(store->tab(tab.id)->content, QStringLiteral("Shopping list\n- milk"));
}

TEST_F(EditorUpdatesTest, APreviewRendersAgainOnlyAfterAPauseInTyping)
{
    const QUuid id = buildPreviewing();
    const KitTabID kitTab = kitID(id);
    // Read after the preview has opened, so that the first render is not counted among those
    // caused by typing.
    const int renders = renderer.renders;
    const qint64 revision = coordinator->previewRevision();

    type(id, QStringLiteral("a"));
    files.scheduler.advance(Seconds(0.2));
    type(id, QStringLiteral("b"));
    // The second key restarts the wait. By now 0.49 seconds have passed since "a" but only 0.29
    // since "b", and nothing is rendered. The next 0.02 make it 0.31 since "b", and one render
    // covers both keys. A wait counted from the first key would have rendered already.
    files.scheduler.advance(Seconds(0.29));
    EXPECT_EQ(renderer.renders, renders);
    files.scheduler.advance(Seconds(0.02));
    EXPECT_EQ(renderer.renders, renders + 1);
    EXPECT_EQ(coordinator->previewRevision(), revision + 1);
    EXPECT_EQ(coordinator->previewManager().cachedHTML(kitTab), QStringLiteral("<page>ab# Notes"));
}

TEST_F(EditorUpdatesTest, ClosingATabDropsItsPreviewAndItsPendingRender)
{
    const QUuid id = buildPreviewing();
    const KitTabID kitTab = kitID(id);
    // Typing leaves a render waiting and the tab dirty. The count is taken after it, so a render
    // that outlived the tab would show as one more.
    type(id, QStringLiteral("x"));
    const int renders = renderer.renders;
    // The answer to the question about the dirty tab must be queued before closeTab(), which asks
    // and returns its result within the same call.
    files.alerts.modalAnswers = {Alerts::kSecondButton};
    ASSERT_TRUE(kit().closeTab(kitTab));
    EXPECT_FALSE(coordinator->previewManager().isPreviewing(kitTab));
    EXPECT_EQ(coordinator->previewManager().cachedHTML(kitTab), std::nullopt);
    EXPECT_FALSE(coordinator->previewManager().hasDebounceWork(kitTab));
    // One second is well past the pause in typing after which a preview renders, so a render left
    // in the queue would have run by now.
    files.scheduler.advance(Seconds(1));
    EXPECT_EQ(renderer.renders, renders);
}

TEST_F(EditorUpdatesTest, TogglingThePreviewOfANonMarkdownTabLeavesItOff)
{
    const TabData code = scratch(QStringLiteral("Code"), QStringLiteral("{}"), QStringLiteral("json"));
    writeSession({code}, code.id);
    build();
    // Empties the record of what was posted during the build. The single notification expected
    // below is then the toggle's own.
    takePosted(notifications::markdownStateChanged);
    const qint64 revision = coordinator->previewRevision();
    coordinator->togglePreview();
    EXPECT_FALSE(coordinator->previewManager().isPreviewing(kitID(code.id)));
    // The revision moves on and the state is posted even though no preview opens, so listeners are
    // told that the tab is neither Markdown nor previewing.
    EXPECT_EQ(coordinator->previewRevision(), revision + 1);
    const QList<Notification> posted = takePosted(notifications::markdownStateChanged);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FALSE(posted.constFirst().userInfo.value(QStringLiteral("isMarkdown")).toBool());
    EXPECT_FALSE(posted.constFirst().userInfo.value(QStringLiteral("isPreviewing")).toBool());
}

TEST_F(EditorUpdatesTest, TogglingThePreviewOfTheClipboardTabDoesNothing)
{
    settings.setClipboardEnabled(true);
    writeSession({scratch(QStringLiteral("A"))});
    build();
    // The clipboard tab is reached through the kit, and its ID is there to dereference only
    // because the setting was turned on before build().
    kit().selectTab(*coordinator->clipboardTabID());
    const qint64 revision = coordinator->previewRevision();
    coordinator->togglePreview();
    // Unlike a tab in another language, where the toggle still raises the revision by one, the
    // clipboard tab leaves it as it was.
    EXPECT_EQ(coordinator->previewRevision(), revision);
    EXPECT_TRUE(coordinator->previewManager().previewingTabs().isEmpty());
}

TEST_F(EditorUpdatesTest, ALanguageChangeAwayFromMarkdownClosesThePreview)
{
    const QUuid id = buildPreviewing();
    takePosted(notifications::markdownStateChanged);
    // Hands the coordinator an answer directly, without the detector. The one call must close the
    // preview, give the editor's highlighter the new language and post the state once, with both
    // flags already false.
    coordinator->handleLanguageDetected(id, QStringLiteral("css"));
    EXPECT_FALSE(coordinator->previewManager().isPreviewing(kitID(id)));
    EXPECT_EQ(coordinator->editorState(kitID(id))->highlightCoordinator()->language(), QStringLiteral("css"));
    const QList<Notification> posted = takePosted(notifications::markdownStateChanged);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FALSE(posted.constFirst().userInfo.value(QStringLiteral("isMarkdown")).toBool());
    EXPECT_FALSE(posted.constFirst().userInfo.value(QStringLiteral("isPreviewing")).toBool());
    EXPECT_FALSE(coordinator->isFocusedTabMarkdown());
}

TEST_F(EditorUpdatesTest, ASettingsChangeRendersOpenPreviewsAgainAndSetsTheInsets)
{
    const QUuid id = buildPreviewing();
    const int renders = renderer.renders;
    const qint64 revision = coordinator->previewRevision();
    // The setting takes effect within this call: the render, the revision, the inset and the
    // gutter are checked without advancing the scheduler. The text inset goes from 4 to 12 as the
    // gutter shrinks to one pixel, and back again when the numbers return.
    settings.setShowLineNumbers(false);
    EXPECT_EQ(renderer.renders, renders + 1);
    EXPECT_EQ(coordinator->previewRevision(), revision + 1);
    EXPECT_EQ(view(id)->textContainerInset(), QSizeF(12, 12));
    EXPECT_EQ(coordinator->editorState(kitID(id))->gutterView()->width(), 1);
    settings.setShowLineNumbers(true);
    EXPECT_EQ(view(id)->textContainerInset(), QSizeF(4, 12));
    EXPECT_GT(coordinator->editorState(kitID(id))->gutterView()->width(), 1);
}

// Converting a long document takes the better part of a second: turning a preview on and a
// settings change hand the work to the renderer and show the page when it comes.
TEST_F(EditorUpdatesTest, TurningAPreviewOnAndASettingsChangeDoNotWaitForThePage)
{
    // The fake renderer now keeps each request in its pending list until finishAll(), which lets
    // the test look at the state between asking for a page and getting it.
    renderer.defers = true;
    const TabData notes = scratch(QStringLiteral("Notes"), QStringLiteral("# Notes"), QStringLiteral("markdown"));
    writeSession({notes}, notes.id);
    build();
    show();
    const KitTabID kitTab = kitID(notes.id);
    takePosted(notifications::markdownStateChanged);

    coordinator->togglePreview();
    // The toolbar hears at once that the tab previews; the page is still being made.
    const QList<Notification> posted = takePosted(notifications::markdownStateChanged);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_TRUE(posted.constFirst().userInfo.value(QStringLiteral("isPreviewing")).toBool());
    // With no page yet there is nothing cached and no preview view, although the tab already
    // counts as previewing.
    EXPECT_EQ(coordinator->previewManager().cachedHTML(kitTab), std::nullopt);
    EXPECT_TRUE(previewViews.isEmpty());
    // Taken after the toggle, so the rise by one below belongs to the arrival of the page.
    const qint64 revision = coordinator->previewRevision();
    renderer.finishAll();
    EXPECT_EQ(coordinator->previewRevision(), revision + 1);
    ASSERT_EQ(previewViews.size(), 1);
    EXPECT_EQ(previewViews.constFirst()->shownHTML, QStringLiteral("<page># Notes"));

    settings.setShowLineNumbers(false);
    // The old page stays up while the new one is being made, so a settings change does not blank
    // the preview.
    EXPECT_EQ(previewViews.constFirst()->shownHTML, QStringLiteral("<page># Notes"));
    ASSERT_EQ(renderer.pending.size(), 1);
    // The fake's page holds only the text: mark this one to tell it from the first.
    renderer.pending.first().markdown = QStringLiteral("re-rendered");
    renderer.finishAll();
    EXPECT_EQ(previewViews.constFirst()->shownHTML, QStringLiteral("<page>re-rendered"));
    // Checked last, so it covers both the toggle and the settings change: neither asked for a page
    // and waited for it.
    EXPECT_EQ(renderer.blockingRenders, 0);
}

TEST_F(EditorUpdatesTest, SpellCheckingFollowsTheSettingAndTheLanguageAtOnce)
{
    spellChecker.misspelled = {QStringLiteral("Teh")};
    const TabData notes = scratch(QStringLiteral("Notes"), QStringLiteral("Teh notes"), QStringLiteral("markdown"));
    writeSession({notes}, notes.id);
    build();
    show();
    // Marks appear only when the scheduled check has run. Turning the setting off below takes them
    // away without the scheduler, while turning it on again needs another run.
    files.scheduler.runDue();
    EXPECT_EQ(markedWords(*view(notes.id)), QStringLiteral("Teh"));
    settings.setSpellChecking(false);
    EXPECT_EQ(markedWords(*view(notes.id)), QString());
    settings.setSpellChecking(true);
    files.scheduler.runDue();
    EXPECT_EQ(markedWords(*view(notes.id)), QStringLiteral("Teh"));
    // The text still holds the misspelled word and the setting is still on, so only the change of
    // language can have removed the mark.
    coordinator->handleLanguageDetected(notes.id, QStringLiteral("python"));
    files.scheduler.runDue();
    EXPECT_EQ(markedWords(*view(notes.id)), QString()) << "code is never checked";
}

// Typed into a styled tab, whose decorations change with every keystroke.
TEST_F(EditorUpdatesTest, AMisspelledWordTypedIntoATabIsMarkedOnceItIsFinished)
{
    spellChecker.misspelled = {QStringLiteral("wrod")};
    const TabData notes = scratch(QStringLiteral("Notes"), QStringLiteral("- [ ] list\n"));
    writeSession({notes}, notes.id);
    build();
    show();
    // Offset 10 is the end of "- [ ] list", just before its line feed, so the new word joins the
    // first line.
    view(notes.id)->setSelectedRange({10, 0});
    // The scheduler runs after each piece, to give the checker every chance to mark too early. The
    // last round is the telling one: "w", "wr" and "wro" are not in the misspelled list, but
    // "wrod" is, and it must stay unmarked while the cursor touches its end.
    for (const QString &typed : {QStringLiteral(" w"), QStringLiteral("r"), QStringLiteral("o"), QStringLiteral("d")}) {
        QTest::keyClicks(view(notes.id), typed);
        files.scheduler.runDue();
        EXPECT_EQ(markedWords(*view(notes.id)), QString()) << "still being typed";
    }
    // Return ends the word and also continues the checklist, which is why the expected text has a
    // second "- [ ] ". It is sent as a key because type() would insert a bare line feed.
    QTest::keyClick(view(notes.id), Qt::Key_Return);
    files.scheduler.runDue();
    EXPECT_EQ(view(notes.id)->text(), QStringLiteral("- [ ] list wrod\n- [ ] \n"));
    EXPECT_EQ(markedWords(*view(notes.id)), QStringLiteral("wrod"));
}

TEST_F(EditorUpdatesTest, AFontChangeReachesEveryEditorAlsoOneTooLongToStyle)
{
    // Both tabs are JSON and differ in length, so the long one shows that the font does not depend
    // on the highlighter styling the text.
    const TabData huge = scratch(QStringLiteral("Huge"), QString(200'001, u'x'), QStringLiteral("json"));
    const TabData small = scratch(QStringLiteral("Small"), QStringLiteral("{}"), QStringLiteral("json"));
    writeSession({huge, small}, small.id);
    build();
    settings.setEditorFontSize(21);
    EXPECT_EQ(view(huge.id)->font().pixelSize(), 21);
    EXPECT_EQ(view(small.id)->font().pixelSize(), 21);
}

TEST_F(EditorUpdatesTest, ARemoteNewTabTakesNeitherTheSelectionNorTheKeyboard)
{
    const TabData mine = scratch(QStringLiteral("Mine"), QStringLiteral("mine"));
    writeSession({mine}, mine.id);
    build();
    show();
    ASSERT_EQ(focusedTab(), QStringLiteral("Mine"));

    const QUuid remoteID = QUuid::createUuid();
    store->mergeCloudTab(remote(remoteID, QStringLiteral("From the phone")));
    // layout() puts an asterisk after the selected tab. The new tab is added behind it, and the
    // store's selection stays where it was too.
    EXPECT_EQ(layout(), QStringLiteral("Mine* From the phone"));
    EXPECT_EQ(focusedTab(), QStringLiteral("Mine"));
    EXPECT_EQ(store->selectedTabID(), mine.id);
    // This must come before the line below: view() gets the tab an editor if it has none, and the
    // check would then fail.
    EXPECT_EQ(coordinator->editorState(kitID(remoteID)), nullptr) << "a tab behind another waits for its editor";
    EXPECT_EQ(view(remoteID)->text(), QStringLiteral("From the phone"));

    // Listed again as new: still one kit tab.
    TabStore::CloudMergeResult again;
    // Feeds the coordinator a result that names a tab it already shows. It must recognise the ID,
    // or the bar would hold the same tab twice.
    again.newTabIDs = {remoteID};
    coordinator->applyCloudMerge(again);
    EXPECT_EQ(kit().allTabIDs().size(), 2);
}

TEST_F(EditorUpdatesTest, ARemoteUpdateReplacesTheTextWithoutUndo)
{
    TabData tab = scratch(QStringLiteral("Long"), QString(600, u'x'));
    writeSession({tab}, tab.id);
    build();
    // The selection covers offsets 500 to 503, beyond the 120 characters that arrive. It is cut to
    // an empty one at the new end, {120, 0}.
    view(tab.id)->setSelectedRange({500, 3});
    store->mergeCloudTab(remote(tab.id, QString(120, u'y')));
    EXPECT_EQ(view(tab.id)->text(), QString(120, u'y'));
    EXPECT_EQ(view(tab.id)->selectedRange(), (TextRange{120, 0}));
    // The new text comes in as a fresh document state and not as an edit, so undo cannot bring the
    // replaced text back over the cloud's.
    EXPECT_FALSE(view(tab.id)->document()->isUndoAvailable());
    EXPECT_EQ(kit().tab(kitID(tab.id))->title, QString(120, u'y').left(120));
}

TEST_F(EditorUpdatesTest, ARemoteRemovalClosesTheTabWithoutAsking)
{
    TabData dirty = scratch(QStringLiteral("Dirty"), QStringLiteral("unsaved"));
    // A dirty tab is the case in which closing would ask. The removal has already happened in the
    // store, so the tab must go with no alert shown, and its entry in the ID map with it.
    dirty.isDirty = true;
    writeSession({scratch(QStringLiteral("Other")), dirty}, dirty.id);
    build();
    store->removeCloudTab(dirty.id);
    EXPECT_TRUE(files.alerts.alerts.isEmpty());
    EXPECT_EQ(layout(), QStringLiteral("Other*"));
    EXPECT_FALSE(coordinator->tabIDMap().contains(dirty.id));
}

// A store always holds a tab: when another device removes the last one, the store adds a fresh
// tab, which must be shown, or it would only turn up at the next launch (and on other devices).
TEST_F(EditorUpdatesTest, ARemoteRemovalOfTheLastTabShowsTheStoresNewTab)
{
    const TabData only = scratch(QStringLiteral("Only"), QStringLiteral("text"));
    writeSession({only}, only.id);
    build();
    store->removeCloudTab(only.id);
    ASSERT_EQ(store->tabs().size(), 1);
    // The replacement has an ID of its own, which the test can learn only from the store.
    const QUuid added = store->tabs().first().id;
    EXPECT_TRUE(coordinator->tabIDMap().contains(added));
    EXPECT_EQ(layout(), QStringLiteral("Untitled*"));
}

TEST_F(EditorUpdatesTest, CloudNoticesWithoutAResultAreIgnored)
{
    writeSession({scratch(QStringLiteral("A"))});
    build();
    // The first notification carries a number where a merge result belongs, the second carries
    // nothing at all. Both must leave the tabs alone, so the receiver has to check the type as
    // well as the presence of the result.
    files.notifications.post(notifications::cloudTabsMerged, nullptr, {{QStringLiteral("result"), 42}});
    files.notifications.post(notifications::cloudTabsMerged);
    EXPECT_EQ(layout(), QStringLiteral("A*"));
}

} // namespace

// Whatever the editor does to the text, the store ends up with the editor's text, and a change
// counts as an edit exactly when the text is no longer canonically equivalent to the store's:
// typing, deleting, pasting over a selection, undo, redo, replacing every match and writing an
// accent in its other composition, in a long text of mixed line endings and surrogate pairs.
TEST_F(EditorUpdatesTest, TheStoreFollowsEveryKindOfEdit)
{
    // Holds all three line endings, a composed accent and a character outside the basic plane,
    // which takes two UTF-16 units, so offsets in the editor and in the store can drift apart if
    // either is converted wrongly.
    QString start = QStringLiteral("caf\u00e9 red one\r\ntwo red\nthree red\rfour \U0001F600 red\r\n");
    // Longer than the highlighter styles, which would otherwise hold on to the text.
    while (start.size() <= SyntaxHighlightCoordinator::kMaxStyledLength)
        start += QStringLiteral("a longer line of red text\r\n");
    const TabData tab = scratch(QStringLiteral("caf\u00e9"), start);
    writeSession({tab}, tab.id);
    build();
    EditorTextView &editor = *view(tab.id);
    // The accent comes composed, decomposed and alone. The lone combining mark joins whatever
    // character it lands behind, so typing it can change a letter already there.
    const QStringList pieces{QStringLiteral("x"),       QStringLiteral("\u00e9"), QStringLiteral("e\u0301"),
                             QStringLiteral("\u0301"),  QStringLiteral("\n"),     QStringLiteral("\U0001F600"),
                             QStringLiteral(" red "),   QStringLiteral("two\nlines")};
    // The seed is fixed, so each run makes the same edits and the step number in a failure message
    // can be reached again.
    QRandomGenerator random(11);
    const auto selectRandomStretch = [&](QTextCursor &cursor, int longest) {
        // characterCount() includes the closing paragraph separator, which no cursor can pass,
        // hence the minus one. bounded() excludes its limit, so the plus one below lets the anchor
        // also fall at the very end of the text.
        const int length = editor.document()->characterCount() - 1;
        const int anchor = random.bounded(length + 1);
        cursor.setPosition(anchor);
        // The stretch is cut at the end of the text: with a length of 100, an anchor at 90 and 40
        // drawn, it ends at 100. A longest of 0 gives a bare insertion point, as the typing case
        // needs.
        cursor.setPosition(std::min(length, anchor + random.bounded(longest + 1)), QTextCursor::KeepAnchor);
    };
    for (int step = 0; step < 300; ++step) {
        // Taken from the store and not from the editor, since the two may differ in composition
        // after an earlier step.
        const QString before = store->tab(tab.id)->content;
        const Timestamp modifiedBefore = store->tab(tab.id)->lastModified;
        files.scheduler.advance(Seconds(0.5));
        QTextCursor cursor(editor.document());
        QString operation;
        // Draws 0 to 6: the six numbered cases, and the default for 6.
        switch (random.bounded(7)) {
        case 0:
            operation = QStringLiteral("type");
            selectRandomStretch(cursor, 0);
            cursor.insertText(pieces.at(random.bounded(int(pieces.size()))));
            break;
        case 1:
            operation = QStringLiteral("delete");
            selectRandomStretch(cursor, 40);
            cursor.removeSelectedText();
            break;
        case 2:
            operation = QStringLiteral("paste");
            selectRandomStretch(cursor, 10);
            // paste() works on the view's own cursor, so the selection must be handed to the view
            // first. Typing and deleting change the document through the local cursor and need no
            // such step.
            editor.setTextCursor(cursor);
            QGuiApplication::clipboard()->setText(pieces.at(random.bounded(int(pieces.size()))) + QStringLiteral("\npasted"));
            editor.paste();
            break;
        case 3:
            operation = QStringLiteral("undo");
            // With nothing to undo the text stays as it is, and the checks below then require the
            // store to stay untouched. The same goes for redo.
            editor.undo();
            break;
        case 4:
            operation = QStringLiteral("redo");
            editor.redo();
            break;
        case 5: {
            operation = QStringLiteral("replace all");
            editor.performFindPanelAction(12);
            // Swaps the two words back and forth, so that replacing does not run out of matches
            // after its first turn.
            const bool toBlue = editor.text().contains(QStringLiteral("red"));
            editor.findBar()->searchField()->setText(toBlue ? QStringLiteral("red") : QStringLiteral("blue"));
            editor.findBar()->replaceField()->setText(toBlue ? QStringLiteral("blue") : QStringLiteral("red"));
            editor.findBar()->replaceAll();
            break;
        }
        default: {
            operation = QStringLiteral("recompose");
            const qsizetype at = editor.text().indexOf(QChar(0x00e9));
            // Without a composed accent there is nothing to rewrite. The continue leaves the whole
            // step, checks included.
            if (at < 0)
                continue;
            editor.setSelectedRange({at, 1});
            QTextCursor selection = editor.textCursor();
            // Writes the same letter as two characters. The editor's text changes but stays
            // canonically equivalent, so the store must keep its old string and its old time.
            selection.insertText(QStringLiteral("e\u0301"));
            break;
        }
        }
        const QString now = editor.text();
        QString asLaidOut = now;
        // The document's raw text has one paragraph separator for each line ending. The pair must
        // be replaced first: otherwise "a\r\nb" would get two separators where the document has
        // one.
        asLaidOut.replace(QStringLiteral("\r\n"), QStringLiteral("\u2029")).replace(u'\r', u'\u2029').replace(u'\n', u'\u2029');
        ASSERT_EQ(asLaidOut, editor.document()->toRawText()) << "step " << step << ": " << operation.toStdString();
        // Decomposing both sides makes U+00E9 equal to "e" followed by U+0301, so a mere
        // recomposition does not count as an edit.
        const bool edited = before.normalized(QString::NormalizationForm_D) != now.normalized(QString::NormalizationForm_D);
        // An edit must store the editor's text exactly, including accents recomposed in earlier
        // steps. Otherwise the stored string stays exactly as it was. The assertion ends the test
        // at the first mismatch, as each later step builds on this one.
        ASSERT_EQ(store->tab(tab.id)->content, edited ? now : before) << "step " << step << ": " << operation.toStdString();
        ASSERT_EQ(store->tab(tab.id)->lastModified != modifiedBefore, edited) << "step " << step << ": " << operation.toStdString();
    }
}

// Tabs behind others get their editors when first shown; what happened to them before must be
// there then: languages detected after launch, and changes from another device.
TEST_F(EditorUpdatesTest, ALanguageDetectedAfterLaunchReachesTheShownTabAndOneShownLater)
{
    // Holds the answers back until answerPending(), so that they arrive after the editors of the
    // launch have been built. They are looked up by text, which is why the two tabs have different
    // contents.
    files.detection.deferAnswers = true;
    const TabData behind = scratch(QStringLiteral("Behind"), QStringLiteral("fn main() {}"));
    const TabData front = scratch(QStringLiteral("Front"), QStringLiteral("import os"));
    files.detection.answers.insert(behind.content, {QStringLiteral("rust"), 12});
    files.detection.answers.insert(front.content, {QStringLiteral("python"), 12});
    writeSession({behind, front}, front.id);
    build();
    EXPECT_EQ(coordinator->editorState(kitID(behind.id)), nullptr) << "a tab behind another waits for its editor";

    files.detection.answerPending();
    // Looks the editor up without making one, as view() would, and gives an empty string if there
    // is none.
    const auto languageOf = [this](const QUuid &id) {
        const EditorState *state = coordinator->editorState(kitID(id));
        return state ? state->highlightCoordinator()->language() : QString();
    };
    EXPECT_EQ(languageOf(front.id), QStringLiteral("python"));
    EXPECT_EQ(coordinator->editorState(kitID(behind.id)), nullptr) << "an answer builds no editor";
    // Selecting the tab builds its editor, which must start with the language that was recorded
    // while the tab had none.
    kit().selectTab(kitID(behind.id));
    EXPECT_EQ(languageOf(behind.id), QStringLiteral("rust"));
}

TEST_F(EditorUpdatesTest, ARemoteChangeOfATabNotShownYetRenamesItAndShowsWithIt)
{
    const TabData behind = scratch(QStringLiteral("Behind"), QStringLiteral("Behind"));
    const TabData front = scratch(QStringLiteral("Front"), QStringLiteral("Front"));
    writeSession({behind, front}, front.id);
    build();
    // Makes sure the merge below meets a tab without an editor. With one, the test would only
    // repeat the case of a text replaced in place.
    ASSERT_EQ(coordinator->editorState(kitID(behind.id)), nullptr);
    store->mergeCloudTab(remote(behind.id, QStringLiteral("Renamed\nnew text")));
    // The title in the bar changes at once, before any editor exists. The text waits in the store
    // until the tab is selected.
    EXPECT_EQ(kit().tab(kitID(behind.id))->title, QStringLiteral("Renamed"));
    kit().selectTab(kitID(behind.id));
    ASSERT_NE(coordinator->editorState(kitID(behind.id)), nullptr);
    // Reads the editor that the selection built. Going through view() could make one here and hide
    // that selecting had not.
    EXPECT_EQ(coordinator->editorState(kitID(behind.id))->textView()->text(), QStringLiteral("Renamed\nnew text"));
}
