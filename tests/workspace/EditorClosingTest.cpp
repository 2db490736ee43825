// Closing tabs: the unsaved-changes alert, its three answers, and what a close leaves behind.
#include "editor/view/EditorTextView.h"
#include "fakes/CoordinatorFixture.h"
#include "fakes/QStringPrinter.h"
#include "platform/desktop/Alerts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace quillet;
using namespace quillet::test;

namespace {

// Whether the tab has a file behind it. This decides where a save goes, and whether empty unsaved
// text is worth a question.
enum class Kind { Scratch, File };
// A close can start at the coordinator's command or at the tab kit itself; both must ask and act
// alike.
enum class Path { CloseCommand, KitClose };
// What the user does at the alert and at what follows it. SetUp turns each value into scripted
// answers.
enum class Answer { None, Save, DontSave, Cancel, SaveButPanelCancelled, SaveButWriteFails };

// One row of the matrix: a tab's state, the user's answer and the outcome expected from it.
struct CloseCase
{
    const char *name;
    Kind kind;
    bool dirty;
    // The text of the tab in the session, which may differ from what its file holds.
    QString content;
    Answer answer;
    bool expectAlert;
    bool expectClosed;
    // The file's text afterwards (file tabs and scratch tabs saved through the panel).
    std::optional<QString> expectFile;
};

// What the file holds before the close. It differs from the "edited" of the dirty rows, so the
// file shows whether it was written.
const QString kOnDisk = QStringLiteral("on disk");

// Starts the application over a session of two tabs, the one to close and a neighbour, with the
// answers for the row in place. The parameter pairs a row with the way the close is started.
class EditorClosing : public CoordinatorFixture, public ::testing::WithParamInterface<std::tuple<CloseCase, Path>>
{
protected:
    void SetUp() override
    {
        // Without the clipboard tab, the two scratch tabs made here are the only ones in play.
        settings.setClipboardEnabled(false);
        const CloseCase &row = std::get<0>(GetParam());
        filePath = files.filePath(QStringLiteral("notes.txt"));
        // The file is there for scratch rows too, but only a file tab is tied to it by its URL.
        writeFile(filePath, kOnDisk.toUtf8());
        tab = scratch(QStringLiteral("Victim"), row.content);
        if (row.kind == Kind::File)
            tab.fileURL = QUrl::fromLocalFile(filePath);
        tab.isDirty = row.dirty;
        other = scratch(QStringLiteral("Other"), QStringLiteral("stays"));
        // The tab's URL and dirty mark must be set by now, since the session is written from this
        // copy and build() starts from the session. The tab to close is named as the selected one,
        // as the close command acts on the focused tab.
        writeSession({other, tab}, tab.id);
        build();

        savedAsPath = files.filePath(QStringLiteral("saved-as.txt"));
        switch (row.answer) {
        case Answer::None:
            break;
        case Answer::Save:
            files.alerts.modalAnswers = {Alerts::kFirstButton};
            // Used by a scratch tab only, since a file tab is saved to the file it already has.
            files.alerts.savePanelAnswer = savedAsPath;
            break;
        case Answer::DontSave:
            files.alerts.modalAnswers = {Alerts::kSecondButton};
            break;
        case Answer::Cancel:
            files.alerts.modalAnswers = {Alerts::kThirdButton};
            break;
        case Answer::SaveButPanelCancelled:
            files.alerts.modalAnswers = {Alerts::kFirstButton};
            // No path stands for a panel that was dismissed, so the save does not happen and the
            // tab has to stay.
            files.alerts.savePanelAnswer = std::nullopt;
            break;
        case Answer::SaveButWriteFails:
            // Two alerts are expected, so two answers are queued: Save for the question, then the
            // button of the error message.
            files.alerts.modalAnswers = {Alerts::kFirstButton, Alerts::kFirstButton};
            // The file has to go first, because a folder cannot be made at a path that a file
            // still holds.
            QFile::remove(filePath);
            QDir().mkpath(filePath); // a folder where the file was: the write fails
            break;
        }
    }

    // Starts the close in the way the parameter names. The command takes no tab and relies on the
    // focus, while the kit is told which tab to close.
    void close()
    {
        if (std::get<1>(GetParam()) == Path::CloseCommand)
            coordinator->closeFocusedTab();
        else
            kit().closeTab(kitID(tab.id));
    }

    TabData tab;
    TabData other;
    QString filePath;
    // Nothing is created at this path beforehand, so a file found there came from the save.
    QString savedAsPath;
};

TEST_P(EditorClosing, AsksOnlyForUnsavedTextAndClosesAsAnswered)
{
    const CloseCase &row = std::get<0>(GetParam());
    // Looked up before the close, because a closed tab's id leaves the map between the store and
    // the kit.
    const KitTabID kitTab = kitID(tab.id);
    close();

    const bool alerted = !files.alerts.alerts.isEmpty();
    EXPECT_EQ(alerted, row.expectAlert);
    if (alerted) {
        const Alerts::Alert &alert = files.alerts.alerts.constFirst();
        EXPECT_EQ(alert.messageText, QStringLiteral("Do you want to save changes to \"Victim\"?"));
        EXPECT_EQ(alert.buttonTitles, (QStringList{QStringLiteral("Save"), QStringLiteral("Don't save"), QStringLiteral("Cancel")}));
        // Asked once, whichever way the close came.
        const int expectedAlerts = row.answer == Answer::SaveButWriteFails ? 2 : 1; // the second: the store's save error
        EXPECT_EQ(files.alerts.alerts.size(), expectedAlerts);
    }
    // The kit and the store each keep the tab, so both are asked: a close that reached only one of
    // them would leave a tab without its counterpart.
    EXPECT_EQ(!kit().tab(kitTab).has_value(), row.expectClosed);
    EXPECT_EQ(store->tab(tab.id) == nullptr, row.expectClosed);
    if (!row.expectClosed) {
        // The tab is as it was: text and dirty mark.
        EXPECT_EQ(view(tab.id)->text(), row.content);
        EXPECT_EQ(store->tab(tab.id)->isDirty, row.dirty);
        EXPECT_EQ(kit().tab(kitTab)->isDirty, row.dirty);
    }
    // Rows without an expected text skip this. In the failing write there is a folder at the path,
    // so there is no text to read.
    if (row.expectFile) {
        const QString written = row.kind == Kind::File ? filePath : savedAsPath;
        EXPECT_EQ(QString::fromUtf8(readFile(written)), *row.expectFile);
    }
    EXPECT_NE(store->tab(other.id), nullptr);
}

// Empty text shows the difference between the kinds. An unsaved scratch tab without text closes
// with no question, whereas an emptied file still differs from "on disk", so it asks; the answer
// Cancel then keeps both the tab and the file.
const CloseCase kCloseCases[] = {
    {"CleanScratch", Kind::Scratch, false, QStringLiteral("text"), Answer::None, false, true, std::nullopt},
    {"DirtyEmptyScratch", Kind::Scratch, true, QString(), Answer::None, false, true, std::nullopt},
    {"DirtyScratchSaved", Kind::Scratch, true, QStringLiteral("text"), Answer::Save, true, true, QStringLiteral("text")},
    {"DirtyScratchSavePanelCancelled", Kind::Scratch, true, QStringLiteral("text"), Answer::SaveButPanelCancelled, true, false, std::nullopt},
    {"DirtyScratchNotSaved", Kind::Scratch, true, QStringLiteral("text"), Answer::DontSave, true, true, std::nullopt},
    {"DirtyScratchCancelled", Kind::Scratch, true, QStringLiteral("text"), Answer::Cancel, true, false, std::nullopt},
    {"CleanFile", Kind::File, false, kOnDisk, Answer::None, false, true, kOnDisk},
    {"DirtyEmptyFile", Kind::File, true, QString(), Answer::Cancel, true, false, kOnDisk},
    {"DirtyFileSaved", Kind::File, true, QStringLiteral("edited"), Answer::Save, true, true, QStringLiteral("edited")},
    {"DirtyFileNotSaved", Kind::File, true, QStringLiteral("edited"), Answer::DontSave, true, true, kOnDisk},
    {"DirtyFileCancelled", Kind::File, true, QStringLiteral("edited"), Answer::Cancel, true, false, kOnDisk},
    {"DirtyFileWriteFails", Kind::File, true, QStringLiteral("edited"), Answer::SaveButWriteFails, true, false, std::nullopt},
};

// Combines the 12 rows with the 2 ways to close into 24 tests.
INSTANTIATE_TEST_SUITE_P(Matrix, EditorClosing,
                         ::testing::Combine(::testing::ValuesIn(kCloseCases),
                                            ::testing::Values(Path::CloseCommand, Path::KitClose)),
                         [](const auto &info) {
                             // The ending keeps the two tests of a row apart, as in
                             // CleanFileByCommand and CleanFileByKit; GoogleTest needs distinct
                             // names.
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) == Path::CloseCommand ? "ByCommand" : "ByKit");
                         });

// Has no setup of its own: each test chooses the settings and writes the session before it calls
// build().
class EditorCloseTest : public CoordinatorFixture
{
};

TEST_F(EditorCloseTest, TheClipboardTabStaysWhateverAsksToCloseIt)
{
    settings.setClipboardEnabled(true);
    writeSession({scratch(QStringLiteral("A"))});
    build();
    const KitTabID clipboardTab = *coordinator->clipboardTabID();
    // The command acts on the focused tab, so the clipboard tab has to be selected for the command
    // to be tried on it.
    kit().selectTab(clipboardTab);
    coordinator->closeFocusedTab();
    // The kit's own close reports the refusal through its result, and no alert may appear on
    // either way.
    EXPECT_FALSE(kit().closeTab(clipboardTab));
    EXPECT_TRUE(kit().tab(clipboardTab).has_value());
    EXPECT_TRUE(files.alerts.alerts.isEmpty());
}

// Closing the last tab of a pane: the pane stays with its empty view, and the store keeps
// exactly the tabs that the panes show, also across a launch.
struct LastTabCase
{
    // Names the test and, through PrintTo, stands for the row in failure messages.
    const char *name;
    bool clipboardEnabled;
    // The earlier session's tabs: A, or A and B.
    bool withB;
    // Its layout over them; none: all in one pane.
    std::function<std::optional<LayoutNode>(const TabData &a, const TabData &b)> layout;
    // The panes as text: "-" is a pane without tabs, a star follows the tab selected in its pane,
    // and "H0.50[- | B*]" is a horizontal split at one half.
    QString afterClose;
    // The names of the store's tabs in order. The clipboard tab is not among them, even where the
    // layout shows it.
    QStringList storeAfterClose;
    // Then a new tab, in the pane that has the focus.
    bool thenNewTab;
    QString afterRelaunch;
    QStringList storeAfterRelaunch;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside the struct. Otherwise
// a row would be printed as raw bytes.
void PrintTo(const LastTabCase &c, std::ostream *out)
{
    *out << c.name;
}

class EditorClosingLastTab : public CoordinatorFixture, public ::testing::WithParamInterface<LastTabCase>
{
protected:
    QStringList storeNames() const
    {
        QStringList names;
        for (const TabData &tab : store->tabs())
            names.append(tab.name);
        return names;
    }
};

// Closes tab A, which is alone in its pane, then compares the panes and the store right after the
// close and again after a relaunch.
TEST_P(EditorClosingLastTab, KeepsThePaneEmptyAndTheStoreInStep)
{
    const LastTabCase &row = GetParam();
    settings.setClipboardEnabled(row.clipboardEnabled);
    const TabData a = scratch(QStringLiteral("A"), QStringLiteral("text"));
    const TabData b = scratch(QStringLiteral("B"), QStringLiteral("text"));
    // The table holds functions instead of finished layouts because a layout refers to tabs by id,
    // and the tabs are made only here.
    const std::optional<LayoutNode> earlier = row.layout(a, b);
    writeSession(row.withB ? QList<TabData>{a, b} : QList<TabData>{a}, a.id, earlier);
    build();
    // The close below goes to whichever tab has the focus, so the rest means nothing unless that
    // is A.
    ASSERT_EQ(coordinator->focusedStoreTabID(), a.id);

    coordinator->closeFocusedTab();
    EXPECT_EQ(layout(), row.afterClose);
    EXPECT_EQ(storeNames(), row.storeAfterClose);
    // A closed tab must also leave the id map, and its deletion must reach the cloud sync.
    EXPECT_FALSE(coordinator->tabIDMap().contains(a.id));
    EXPECT_TRUE(files.cloudSync.deletedIDs.contains(a.id));
    expectMapsConsistent();

    if (row.thenNewTab) {
        coordinator->newTab();
        expectMapsConsistent();
    }
    // The second start reads what the first one saved, so this shows whether the session kept the
    // same tabs as the panes.
    relaunch();
    EXPECT_EQ(layout(), row.afterRelaunch);
    EXPECT_EQ(storeNames(), row.storeAfterRelaunch);
}

const LastTabCase kLastTabCases[] = {
    {"OnlyTab", false, false, [](const TabData &, const TabData &) { return std::optional<LayoutNode>(); },
     QStringLiteral("-"), {}, false,
     // A launch over a session without tabs starts with a fresh one.
     QStringLiteral("Untitled*"), {QStringLiteral("Untitled")}},
    {"OnlyTabThenANewOne", false, false, [](const TabData &, const TabData &) { return std::optional<LayoutNode>(); },
     QStringLiteral("-"), {}, true, QStringLiteral("Untitled*"), {QStringLiteral("Untitled")}},
    {"LastTabOfOneOfTwoPanes", false, true,
     [](const TabData &a, const TabData &b) {
         // Closing A leaves the left pane empty beside B, "H0.50[- | B*]". After the relaunch the
         // split is gone and B has the window to itself, "B*".
         return std::optional(splitNode(QStringLiteral("horizontal"), 0.5, paneNode({a.id}, a.id), paneNode({b.id}, b.id)));
     },
     QStringLiteral("H0.50[- | B*]"), {QStringLiteral("B")}, false,
     // An empty pane is not saved.
     QStringLiteral("B*"), {QStringLiteral("B")}},
    {"LastTextTabBesideTheClipboard", true, false,
     [](const TabData &a, const TabData &) {
         return std::optional(splitNode(QStringLiteral("horizontal"), 0.5, paneNode({a.id}, a.id), paneNode({}, {}, true)));
     },
     QStringLiteral("H0.50[- | Clipboard*]"), {}, true, QStringLiteral("H0.50[Untitled* | Clipboard*]"),
     {QStringLiteral("Untitled")}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditorClosingLastTab, ::testing::ValuesIn(kLastTabCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The tab leaves the store while its own alert is still waiting for an answer. The close that goes
// on afterwards must cope with that and not fall on the neighbour.
TEST_F(EditorCloseTest, ATabThatGoesAwayWhileTheAlertIsOpenIsNotClosedTwice)
{
    settings.setClipboardEnabled(false);
    TabData dirty = scratch(QStringLiteral("Dirty"), QStringLiteral("text"));
    dirty.isDirty = true;
    const TabData next = scratch(QStringLiteral("Next"), QStringLiteral("next"));
    writeSession({dirty, next}, dirty.id);
    build();
    kit().selectTab(kitID(dirty.id));
    // The second button is "Don't save", so the answer tells the close to carry on with a tab that
    // is already gone.
    files.alerts.modalAnswers = {Alerts::kSecondButton};
    // Another device deletes the tab while the user looks at the alert.
    files.alerts.whileModalRuns = [&] {
        files.alerts.whileModalRuns = nullptr;
        store->removeCloudTab(dirty.id);
    };
    coordinator->closeFocusedTab();
    EXPECT_EQ(store->tab(dirty.id), nullptr);
    EXPECT_NE(store->tab(next.id), nullptr);
    // Next is the only tab left and is selected, so a second close by focus would have taken it.
    EXPECT_EQ(layout(), QStringLiteral("Next*"));
}

} // namespace
