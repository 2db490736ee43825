// The rows of a tab's context menu, their actions, and the text statistics behind them.
#include "editor/highlight/SyntaxHighlightCoordinator.h"
#include "editor/view/EditorTextView.h"
#include "fakes/CoordinatorFixture.h"
#include "fakes/QStringPrinter.h"
#include "platform/core/NotificationNames.h"
#include "support/TestSupport.h"
#include "workspace/EditorState.h"
#include "workspace/TextStats.h"

#include <QFile>
#include <QLocale>

using namespace quillet;
using namespace quillet::test;

namespace {

// One line per row: "action Copy path [disabled] (doc.on.doc)", "---", "info Words: 0 (textformat)".
QStringList describeRows(const QList<KitTabMenuItem> &items)
{
    // Each row is built up in a fixed order: kind and title, then disabled, then the check mark,
    // then the icon. Expected rows have to be written in the same order.
    QStringList rows;
    for (const KitTabMenuItem &item : items) {
        switch (item.kind()) {
        case KitTabMenuItem::Kind::Separator:
            rows.append(QStringLiteral("---"));
            // Goes to the next item, past the icon step, so a separator is always a bare "---".
            continue;
        case KitTabMenuItem::Kind::Information:
            rows.append(QStringLiteral("info ") + item.title());
            break;
        case KitTabMenuItem::Kind::Action:
            rows.append(QStringLiteral("action ") + item.title());
            if (!item.isEnabled())
                rows.last() += QStringLiteral(" [disabled]");
            // The state is optional. A row that cannot be checked has none and gets no mark, as
            // with "Pin tab", while "Force plain text" shows [unchecked] when it is off.
            if (item.checkState())
                rows.last() += *item.checkState() ? QStringLiteral(" [checked]") : QStringLiteral(" [unchecked]");
            break;
        }
        if (!item.icon().isEmpty())
            rows.last() += QStringLiteral(" (%1)").arg(item.icon());
    }
    return rows;
}

struct MenuCase
{
    // Used as the test's name, so letters and digits only, and no duplicates.
    const char *name;
    QString content;
    QString language;
    // Matters together with the language: "Force plain text" is checked for a locked plain tab,
    // but not for a locked JSON tab or an unlocked plain one.
    bool languageLocked;
    QStringList rows;
};

// A scratch tab has no file, so the two commands that need a path are disabled. This list must
// stay above kMenuCases, which copies it while the file's globals are initialised in order. The
// forced plain case writes its rows out because its third one differs.
const QStringList kScratchCommands = {
    QStringLiteral("action Copy path [disabled] (doc.on.doc)"),
    QStringLiteral("action Show in File Manager [disabled] (folder)"),
    QStringLiteral("action Force plain text [unchecked]"),
    QStringLiteral("action Pin tab (pin)"),
    QStringLiteral("---"),
};

class TabContextMenuRows : public CoordinatorFixture, public ::testing::WithParamInterface<MenuCase>
{
};

TEST_P(TabContextMenuRows, ShowTheCommandsAndTheStatisticsOfTheText)
{
    settings.setClipboardEnabled(false);
    TabData tab = scratch(QStringLiteral("T"), GetParam().content, GetParam().language);
    tab.languageLocked = GetParam().languageLocked;
    writeSession({tab}, tab.id);
    build();
    // The menu is asked for with the kit's tab, so the stored tab has to be found from it. The
    // whole list is compared, so an extra, missing or moved row fails.
    EXPECT_EQ(describeRows(coordinator->tabContextMenu(*kit().tab(kitID(tab.id)))), GetParam().rows);
}

// Markdown and plain text get the word statistics, JSON and Powershell only lines and characters.
// The longer text has 12 + 2 + 4 characters in its first line and 26 in all; its three line feeds
// make 4 lines, and its 8 whitespace characters leave 18. An empty text has 0 lines, not 1.
const MenuCase kMenuCases[] = {
    {"EmptyMarkdown", QString(), QStringLiteral("markdown"), true,
     kScratchCommands + QStringList{QStringLiteral("info Format: Markdown (doc.text)"), QStringLiteral("info Words: 0 (textformat)"),
                                    QStringLiteral("info Characters with spaces: 0 (character)"),
                                    QStringLiteral("info Characters without spaces: 0 (character.textbox)"),
                                    QStringLiteral("info Sentences: 0 (text.quote)"), QStringLiteral("info Paragraphs: 0 (paragraphsign)"),
                                    QStringLiteral("info Reading time: 0m 0s (clock)")}},
    {"EmptyJson", QString(), QStringLiteral("json"), true,
     kScratchCommands + QStringList{QStringLiteral("info Format: JSON (doc.text)"), QStringLiteral("info Lines: 0 (line.3.horizontal)"),
                                    QStringLiteral("info Characters: 0 (character)")}},
    {"CodeCountsLines", QStringLiteral("Hello world.  Bye.\n\n  \nEnd"), QStringLiteral("powershell"), true,
     kScratchCommands + QStringList{QStringLiteral("info Format: Powershell (doc.text)"), QStringLiteral("info Lines: 4 (line.3.horizontal)"),
                                    QStringLiteral("info Characters: 26 (character)")}},
    {"ProseCountsWordsAndParagraphs", QStringLiteral("Hello world.  Bye.\n\n  \nEnd"), QStringLiteral("plain"), false,
     kScratchCommands + QStringList{QStringLiteral("info Format: Plain text (doc.text)"), QStringLiteral("info Words: 4 (textformat)"),
                                    QStringLiteral("info Characters with spaces: 26 (character)"),
                                    QStringLiteral("info Characters without spaces: 18 (character.textbox)"),
                                    QStringLiteral("info Sentences: 3 (text.quote)"), QStringLiteral("info Paragraphs: 2 (paragraphsign)"),
                                    QStringLiteral("info Reading time: 0m 1s (clock)")}},
    {"ForcedPlainIsChecked", QStringLiteral("x"), QStringLiteral("plain"), true,
     QStringList{QStringLiteral("action Copy path [disabled] (doc.on.doc)"), QStringLiteral("action Show in File Manager [disabled] (folder)"),
                 QStringLiteral("action Force plain text [checked]"), QStringLiteral("action Pin tab (pin)"), QStringLiteral("---"),
                 QStringLiteral("info Format: Plain text (doc.text)"), QStringLiteral("info Words: 1 (textformat)"),
                 QStringLiteral("info Characters with spaces: 1 (character)"),
                 QStringLiteral("info Characters without spaces: 1 (character.textbox)"), QStringLiteral("info Sentences: 1 (text.quote)"),
                 QStringLiteral("info Paragraphs: 1 (paragraphsign)"), QStringLiteral("info Reading time: 0m 0s (clock)")}},
};

INSTANTIATE_TEST_SUITE_P(Tabs, TabContextMenuRows, ::testing::ValuesIn(kMenuCases),
                         [](const auto &info) { return std::string(info.param.name); });

class TabContextMenuTest : public CoordinatorFixture
{
protected:
    void SetUp() override { settings.setClipboardEnabled(false); }

    // Builds the rows from the state at the time of the call. A list taken earlier does not follow
    // later changes, so the tests ask again after each action.
    QList<KitTabMenuItem> menu(const QUuid &id) { return coordinator->tabContextMenu(*kit().tab(kitID(id))); }
    // Gives the first row with this title, as a reference into `items`. The list must outlive it:
    // a menu() passed in directly lasts to the end of that statement, enough for a trigger() in
    // the same one but not for keeping the row. With no match the test is marked failed but goes
    // on with the first row, so the list must not be empty.
    const KitTabMenuItem &row(const QList<KitTabMenuItem> &items, const QString &title)
    {
        for (const KitTabMenuItem &item : items) {
            if (item.title() == title)
                return item;
        }
        ADD_FAILURE() << "no row " << qPrintable(title);
        return items.constFirst();
    }
};

TEST_F(TabContextMenuTest, AFileTabCopiesItsPathShowsItAndTellsItsSize)
{
    const QString path = files.filePath(QStringLiteral("report.json"));
    // The file and the tab's text are the same 1500 single-byte characters, so the stored tab
    // agrees with the disk.
    writeFile(path, QByteArray(1500, 'x'));
    TabData tab = scratch(QStringLiteral("report.json"), QString(1500, u'x'), QStringLiteral("json"));
    // The file address is what turns a scratch tab into a file tab: it enables the two path
    // commands and adds the size row.
    tab.fileURL = QUrl::fromLocalFile(path);
    writeSession({tab}, tab.id);
    build();

    QList<KitTabMenuItem> items = menu(tab.id);
    EXPECT_TRUE(row(items, QStringLiteral("Copy path")).isEnabled());
    row(items, QStringLiteral("Copy path")).trigger();
    // The clipboard gets the plain path, while the file manager gets a file URL. The fake
    // workspace records both.
    EXPECT_EQ(workspace.copiedTexts, QStringList{path});
    row(items, QStringLiteral("Show in File Manager")).trigger();
    EXPECT_EQ(workspace.revealedFiles, QList<QUrl>{QUrl::fromLocalFile(path)});
    // Formed with the user's locale because the decimal mark differs between locales. The SI
    // format counts in thousands, so 1500 bytes are 1.5 kB and not 1.46 KiB.
    const QString size = QLocale().formattedDataSize(1500, 1, QLocale::DataSizeSIFormat);
    // The size comes last, after the text statistics.
    EXPECT_EQ(describeRows(items).constLast(), QStringLiteral("info Size: %1 (internaldrive)").arg(size));

    // Read afresh each time: a file deleted since loses the row.
    QFile::remove(path);
    // Only the file is gone; the tab and its address are unchanged, so the row depends on the disk
    // and not on the tab.
    EXPECT_FALSE(describeRows(menu(tab.id)).constLast().startsWith(QStringLiteral("info Size")));
}

TEST_F(TabContextMenuTest, PinningMarksTheKitTabAndTheStoredTab)
{
    const TabData tab = scratch(QStringLiteral("T"), QStringLiteral("t"));
    writeSession({tab}, tab.id);
    build();
    row(menu(tab.id), QStringLiteral("Pin tab")).trigger();
    // The pin is held twice, in the kit for display and in the store for the session. Both have to
    // change together, and the change has to be waiting to be saved.
    EXPECT_TRUE(kit().tab(kitID(tab.id))->isPinned);
    EXPECT_TRUE(store->tab(tab.id)->isPinned);
    EXPECT_TRUE(store->hasPendingSave());

    // The title follows the state, so the same command must now be looked up under its other name.
    row(menu(tab.id), QStringLiteral("Unpin tab")).trigger();
    EXPECT_FALSE(kit().tab(kitID(tab.id))->isPinned);
    EXPECT_FALSE(store->tab(tab.id)->isPinned);
}

TEST_F(TabContextMenuTest, ForcingPlainTextLocksItClosesThePreviewAndTogglesBack)
{
    const TabData tab = scratch(QStringLiteral("Notes"), QStringLiteral("# Notes"), QStringLiteral("markdown"));
    writeSession({tab}, tab.id);
    build();
    // The preview is opened first so that there is one to close when the tab stops being Markdown.
    coordinator->togglePreview();
    ASSERT_TRUE(coordinator->previewManager().isPreviewing(kitID(tab.id)));
    // Drops what the launch and the preview have posted; the single post counted below then
    // belongs to the menu action.
    takePosted(notifications::markdownStateChanged);

    row(menu(tab.id), QStringLiteral("Force plain text")).trigger();
    EXPECT_EQ(store->tab(tab.id)->language, QStringLiteral("plain"));
    EXPECT_TRUE(store->tab(tab.id)->languageLocked);
    // The open editor changes its highlighting at once, not only the stored tab.
    EXPECT_EQ(coordinator->editorState(kitID(tab.id))->highlightCoordinator()->language(), QStringLiteral("plain"));
    EXPECT_FALSE(coordinator->previewManager().isPreviewing(kitID(tab.id)));
    const QList<Notification> posted = takePosted(notifications::markdownStateChanged);
    // The action changes the language, locks it and closes the preview, yet listeners are told
    // once.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FALSE(posted.constFirst().userInfo.value(QStringLiteral("isMarkdown")).toBool());
    // Compared as an optional: a row without any check state would fail here too, not just an
    // unchecked one.
    EXPECT_EQ(row(menu(tab.id), QStringLiteral("Force plain text")).checkState(), true);

    // Chosen again: the language is free again, for detection to decide.
    files.detection.fallback = {QStringLiteral("markdown"), 10};
    // Unlike pinning, this row keeps its title in both states; the check mark alone tells them
    // apart.
    row(menu(tab.id), QStringLiteral("Force plain text")).trigger();
    // The lock goes at once, but the language is left to detection, which runs only after its
    // delay.
    EXPECT_FALSE(store->tab(tab.id)->languageLocked);
    // Moves the test's clock on by the whole delay, so detection runs now without real waiting and
    // finds the Markdown answer set above.
    files.scheduler.advance(TabStore::kDetectionDelay);
    EXPECT_EQ(coordinator->editorState(kitID(tab.id))->highlightCoordinator()->language(), QStringLiteral("markdown"));
}

// The menu of a tab not shown since launch works on the stored tab: the change is saved and
// sent to the other devices, and the tab gets no editor until it is shown.
TEST_F(TabContextMenuTest, ATabNeverShownChangesFromItsMenuAndSyncsWithoutAnEditor)
{
    const TabData behind = scratch(QStringLiteral("Behind"), QStringLiteral("# Behind"), QStringLiteral("markdown"));
    const TabData front = scratch(QStringLiteral("Front"), QStringLiteral("front"));
    writeSession({behind, front}, front.id);
    build();
    // The rest of the test means something only if the tab really starts without an editor.
    ASSERT_EQ(coordinator->editorState(kitID(behind.id)), nullptr);
    // Forgets what was sent during the launch, so finding the id later proves that the menu action
    // sent it.
    files.cloudSync.savedIDs.clear();

    row(menu(behind.id), QStringLiteral("Force plain text")).trigger();
    EXPECT_EQ(store->tab(behind.id)->language, QStringLiteral("plain"));
    EXPECT_TRUE(store->tab(behind.id)->languageLocked);
    EXPECT_TRUE(files.cloudSync.savedIDs.contains(behind.id));
    EXPECT_TRUE(store->hasPendingSave());
    // Looking at the menu and using it must not make the editor as a side effect.
    EXPECT_EQ(coordinator->editorState(kitID(behind.id)), nullptr);

    kit().selectTab(kitID(behind.id));
    ASSERT_NE(coordinator->editorState(kitID(behind.id)), nullptr);
    // The editor made now starts from the changed stored tab: plain highlighting, with the text as
    // it was.
    EXPECT_EQ(coordinator->editorState(kitID(behind.id))->highlightCoordinator()->language(), QStringLiteral("plain"));
    EXPECT_EQ(coordinator->editorState(kitID(behind.id))->textView()->text(), QStringLiteral("# Behind"));
}

TEST_F(TabContextMenuTest, TheClipboardTabHasNoMenu)
{
    settings.setClipboardEnabled(true);
    writeSession({scratch(QStringLiteral("A"))});
    build();
    // The list is empty, without even a separator, so there is no row to look up.
    EXPECT_TRUE(coordinator->tabContextMenu(*kit().tab(*coordinator->clipboardTabID())).isEmpty());
}

} // namespace

namespace quillet {
// GoogleTest finds this by the namespace of its argument, so it has to be in quillet with
// TextStats and not in the unnamed namespace. Without it a failed comparison would print the
// struct as raw bytes.
void PrintTo(const TextStats &s, std::ostream *out)
{
    *out << "{words " << s.words << ", characters " << s.characters << ", non-whitespace " << s.nonWhitespaceCharacters
         << ", sentences " << s.sentences << ", paragraphs " << s.paragraphs << ", lines " << s.lines << ", reading "
         << s.readingTimeSeconds << "s}";
}
} // namespace quillet

namespace {

struct StatsCase
{
    const char *name;
    QString text;
    // Filled by position from seven plain numbers, so two values in the wrong order still compile.
    // The line above the table gives the order.
    TextStats stats;
};

// Counting needs only a text, so these tests use no coordinator, session or window.
class TextStatsTable : public ::testing::TestWithParam<StatsCase>
{
};

TEST_P(TextStatsTable, CountsAsTheUserSeesTheText)
{
    // Characters are what the reader sees, not code units: in the accents case a letter with a
    // combining accent, "t", another accented letter, a space and a joined family emoji make 5, of
    // which 4 are not whitespace. Lines count line feeds plus one, and a CR LF pair is not a line
    // feed, so "a\r\nb" has 1 line but 2 paragraphs.
    EXPECT_EQ(computeTextStats(GetParam().text), GetParam().stats);
}

// words, characters, non-whitespace, sentences, paragraphs, lines, reading seconds
const StatsCase kStatsCases[] = {
    {"Empty", QString(), {0, 0, 0, 0, 0, 0, 0}},
    {"BlankLinesAreNoParagraphs", QStringLiteral("Hello world.  Bye.\n\n  \nEnd"), {4, 26, 18, 3, 2, 4, 1}},
    // A line break also ends a sentence.
    {"CarriageReturnLineFeedIsOneCharacterAndNoLineFeed", QStringLiteral("a\r\nb"), {2, 3, 2, 2, 2, 1, 1}},
    {"EveryNewlineEndsAParagraph", QStringLiteral("one\rtwo\u2029three\u2028four"), {4, 18, 15, 4, 4, 1, 1}},
    {"AccentsAndEmojiAreOneCharacterEach", QStringLiteral("e\u0301t\u00e9 \U0001F468\u200D\U0001F469\u200D\U0001F467"), {2, 5, 4, 1, 1, 1, 1}},
    {"NoBreakSpaceSeparatesWords", QStringLiteral("a\u00a0b"), {2, 3, 2, 1, 1, 1, 1}},
};

INSTANTIATE_TEST_SUITE_P(Texts, TextStatsTable, ::testing::ValuesIn(kStatsCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TextStats, ReadingTimeAtTwoHundredWordsAMinute)
{
    // Joins `count` one-letter words with single spaces; for 0 the list is empty and so is the
    // text.
    const auto words = [](int count) {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list.append(QStringLiteral("w"));
        return list.join(u' ');
    };
    EXPECT_EQ(formatReadingTime(computeTextStats(words(0))), QStringLiteral("0m 0s"));
    // At 200 words a minute a word takes 0.3 s: 150 words are 45 s, and 1000 words are 300 s,
    // which is carried over into 5 full minutes.
    EXPECT_EQ(formatReadingTime(computeTextStats(words(150))), QStringLiteral("0m 45s"));
    EXPECT_EQ(formatReadingTime(computeTextStats(words(1000))), QStringLiteral("5m 0s"));
    // 1 word is 0.3 s: rounded down; 5 words are 1.5 s: rounded half away from zero.
    EXPECT_EQ(computeTextStats(words(1)).readingTimeSeconds, 0);
    // Plain truncation would give 1 here, so this value and the one before it together fix the
    // rounding.
    EXPECT_EQ(computeTextStats(words(5)).readingTimeSeconds, 2);
}

TEST(TextStats, LanguageNamesFromTheTableElseCapitalisedByWord)
{
    // The table is needed where capitalising gives the wrong name: "cpp" would become "Cpp" and
    // "bash" would become "Bash".
    EXPECT_EQ(languageDisplayName(QStringLiteral("cpp")), QStringLiteral("C++"));
    EXPECT_EQ(languageDisplayName(QStringLiteral("bash")), QStringLiteral("Shell"));
    EXPECT_EQ(languageDisplayName(QStringLiteral("zsh")), QStringLiteral("Zsh"));
    EXPECT_EQ(languageDisplayName(QStringLiteral("powershell")), QStringLiteral("Powershell"));
    // A hyphen starts a new word, so capitalising gives both the O and the C. The spelling without
    // a hyphen would give "Objectivec" and has to come from the table.
    EXPECT_EQ(languageDisplayName(QStringLiteral("objective-c")), QStringLiteral("Objective-C"));
    EXPECT_EQ(languageDisplayName(QStringLiteral("objectivec")), QStringLiteral("Objective-C"));
}

} // namespace
