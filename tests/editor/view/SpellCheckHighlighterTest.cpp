// Misspelled words of the editor text view: which are marked and when, the corrections of the
// context menu, and that marks stay out of the text and its undo history.
#include "editor/view/SpellCheckHighlighter.h"

#include "editor/theme/EditorTheme.h"
#include "editor/view/EditorTextView.h"
#include "fakes/FakeSpellChecker.h"
#include "fakes/FakeTextViewDelegate.h"
#include "fakes/QStringPrinter.h"
#include "fakes/SettingsWithFakes.h"
#include "fakes/SpellingMarks.h"
#include "platform/scheduling/ManualScheduler.h"
#include "platform/spelling/EnchantSpellChecker.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <algorithm>
#include <malloc.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// A text view with its spell checking on, shown, over a fake dictionary and fake time.
struct SpelledView
{
    // The window must be exposed before checking is switched on, because lines are checked by what
    // is in view and a hidden view gets no marks. The fixed size of 400 by 300 bounds how many
    // lines that is, which the tests that count the checker's questions depend on.
    SpelledView(SettingsWithFakes &settings, SpellChecker &checker, Scheduler &scheduler)
        : view(settings.store, settings.notifications)
        , spelling(new SpellCheckHighlighter(view, checker, scheduler))
    {
        view.setDelegate(&delegate);
        view.setSpellCheckHighlighter(spelling);
        spelling->setUnderlineColor(EditorTheme::spellingColor(false));
        view.resize(400, 300);
        view.show();
        // A constructor cannot use the ASSERT macros, which return from the function, so a window
        // that does not appear is recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        spelling->setEnabled(true);
    }

    // Declared before the view, which is given a pointer to it, so that it is destroyed after the
    // view.
    FakeTextViewDelegate delegate;
    EditorTextView view;
    SpellCheckHighlighter *spelling;
};

// Fixture with one spelled view over a fake dictionary. Nothing here waits for real time: a test
// changes the text or a setting, calls scheduler.runDue() to run the passes that are due, then
// compares marked() with the words it expects.
class SpellCheckHighlighterTest : public ::testing::Test
{
protected:
    // The view already has checking on when this body runs, but no text has been set yet, so the
    // word lists are in place before there is a word to ask about. "wrod" alone gets suggestions;
    // the test of a word without any relies on "Teh" having none.
    SpellCheckHighlighterTest()
    {
        checker.misspelled = {QStringLiteral("Teh"), QStringLiteral("teh"), QStringLiteral("wrod"), QStringLiteral("speling")};
        checker.suggestionsFor.insert(QStringLiteral("wrod"), {QStringLiteral("word"), QStringLiteral("wrong")});
    }

    // Sets the text and runs the checks it causes, so marks can be read straight afterwards. A
    // test that has to look between two passes calls setText itself instead.
    void load(const QString &text)
    {
        view().setText(text);
        scheduler.runDue();
    }

    EditorTextView &view() { return editor.view; }
    // The marked words in the order of the text, joined by a bar, such as "Teh|teh"; an empty
    // string when nothing is marked.
    QString marked() { return markedWords(view()); }

    // textCursor() returns a copy, so the moved cursor has to be set back on the view to take
    // effect. Moving without KeepAnchor also drops any selection.
    void moveTo(int position)
    {
        QTextCursor cursor = view().textCursor();
        cursor.setPosition(position);
        view().setTextCursor(cursor);
    }

    // Opens the context menu over the character after a document position, as a right click
    // there does; the menu closes when the test ends.
    QMenu *openMenu(EditorTextView &target, int position)
    {
        QTextCursor cursor(target.document());
        cursor.setPosition(position);
        // The cursor rectangle is a thin strip at the character's left edge; two pixels to the
        // right puts the point on the character itself. Cursor rectangles are in viewport
        // coordinates, which is why the event goes to the viewport and not to the view.
        const QPoint point = target.cursorRect(cursor).center() + QPoint(2, 0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, target.viewport()->mapToGlobal(point));
        QApplication::sendEvent(target.viewport(), &event);
        // Null when no menu came up, so callers assert on the result before using it. Only the
        // latest menu is remembered for TearDown: a test that opens a second one closes the first
        // itself.
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu;
    }

    // The texts of the first items, with "---" for a separator. The count is an upper limit: mid()
    // returns fewer when the menu is shorter, so a large count is a way to look through whatever
    // is there.
    static QStringList actionTexts(const QMenu &menu, int count)
    {
        QStringList texts;
        for (const QAction *action : menu.actions().mid(0, count))
            texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
        return texts;
    }

    // Chooses the first item with exactly this text, as a click would. Triggering an action does
    // not close its menu, so that is done here, and the loop is left at once because the actions
    // may not outlive the closed menu. A missing item fails the test without stopping it.
    static void trigger(QMenu &menu, const QString &text)
    {
        for (QAction *action : menu.actions()) {
            if (action->text() == text) {
                action->trigger();
                menu.close();
                return;
            }
        }
        ADD_FAILURE() << "no menu item " << text.toStdString();
    }

    // An open popup would stay the application's active one and could be taken for the next test's
    // menu. The QPointer is null if the menu has been deleted in the meantime.
    void TearDown() override
    {
        if (menu)
            menu->close();
    }

    // The order of these members matters: the editor holds references to the scheduler, the
    // checker and the settings, so they are built before it and destroyed after it.
    ManualScheduler scheduler;
    FakeSpellChecker checker;
    SettingsWithFakes settings;
    SpelledView editor{settings, checker, scheduler};
    QPointer<QMenu> menu;
};

// One text and the words expected to be marked in it, joined as marked() joins them. The name
// becomes part of the test's name, so it must be unique within its suite and made of letters,
// digits or underscores.
struct MarkCase
{
    const char *name;
    QString text;
    QString marked;
};

class SpellingMarks : public SpellCheckHighlighterTest, public ::testing::WithParamInterface<MarkCase>
{
};

TEST_P(SpellingMarks, OnlyMisspelledWordsAreMarked)
{
    load(GetParam().text);
    EXPECT_EQ(marked(), GetParam().marked);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SpellingMarks,
    ::testing::Values(MarkCase{"AllCorrect", QStringLiteral("all correct here"), QString()},
                      MarkCase{"EveryMisspelling", QStringLiteral("Teh cat sat on teh mat"), QStringLiteral("Teh|teh")},
                      MarkCase{"NotInsideAddresses", QStringLiteral("see https://example.org/teh for wrod"), QStringLiteral("wrod")},
                      MarkCase{"OnEveryLine", QStringLiteral("first line\r\nsecond wrod\n\n- [ ] third speling"),
                               QStringLiteral("wrod|speling")}),
    [](const auto &info) { return std::string(info.param.name); });

// In a Markdown tab code, link targets and addresses are not prose; "teh" and "wrod" stand for
// the "sudo", "img" and "png" a dictionary does not know.
class MarkdownSpellingMarks : public SpellCheckHighlighterTest, public ::testing::WithParamInterface<MarkCase>
{
};

TEST_P(MarkdownSpellingMarks, CodeAndLinkTargetsAreNotMarked)
{
    // Set before the text is loaded, so the first pass over it already reads it as Markdown.
    editor.spelling->setMarkdown(true);
    load(GetParam().text);
    EXPECT_EQ(marked(), GetParam().marked);
}

// The less obvious rules, with numbers. A fence of four backticks is closed by five, but not by
// three or by tildes. A code span needs a closing run of equal length, so "teh" after a lone
// backtick is prose. Four spaces make code after a blank line, a heading or a rule, but merely
// continue a paragraph. In a list the indent counts from the item's text: under "- teh" that is
// column two, so eight spaces are code and two are text; under "1. teh" it is column three, so
// four spaces are still text.
INSTANTIATE_TEST_SUITE_P(
    Texts, MarkdownSpellingMarks,
    ::testing::Values(
        MarkCase{"FencedWithBackticks", QStringLiteral("Teh setup:\n```teh\nteh wrod\n\n```\nafter speling"),
                 QStringLiteral("Teh|speling")},
        MarkCase{"FencedWithTildes", QStringLiteral("~~~\nteh\n~~~\nwrod"), QStringLiteral("wrod")},
        MarkCase{"ClosedOnlyByTheSameLongerFence",
                 QStringLiteral("````\nteh\n```\n~~~~\nwrod\n`````\nspeling"), QStringLiteral("speling")},
        MarkCase{"UnclosedFenceRunsToTheEnd", QStringLiteral("wrod\n```\nteh\n\nspeling"), QStringLiteral("wrod")},
        MarkCase{"IndentedFourSpacesIsNoFence", QStringLiteral("    ```\nteh"), QStringLiteral("teh")},
        MarkCase{"CodeSpans", QStringLiteral("run `teh wrod` or ``teh ` wrod`` then speling, `unclosed teh"),
                 QStringLiteral("speling|teh")},
        MarkCase{"LinkAndImageTargets", QStringLiteral("[teh page](docs/wrod.md) and ![wrod](img/teh.png \"speling\")"),
                 QStringLiteral("teh|wrod")},
        MarkCase{"ReferenceDefinitions", QStringLiteral("[teh]: img/wrod.png\nspeling"), QStringLiteral("teh|speling")},
        MarkCase{"Addresses", QStringLiteral("<https://example.org/teh> <teh@example.org> https://x.org/wrod speling"),
                 QStringLiteral("speling")},
        MarkCase{"EscapedBackticksAreText", QStringLiteral("\\`teh\\` wrod"), QStringLiteral("teh|wrod")},
        MarkCase{"IndentedBySpacesOrATab", QStringLiteral("Teh setup:\n\n    teh wrod\n\n\tspeling\nafter wrod"),
                 QStringLiteral("Teh|wrod")},
        MarkCase{"IndentedUnderAHeadingOrARule", QStringLiteral("# Teh\n    wrod\n***\n    speling"), QStringLiteral("Teh")},
        MarkCase{"IndentedLinesOnlyContinueAParagraph", QStringLiteral("Teh text\n    wrod goes on"), QStringLiteral("Teh|wrod")},
        MarkCase{"TheTextOfAListItemUnderIt", QStringLiteral("1. teh\n\n    wrod\n\n- teh\n\n    - nested speling"),
                 QStringLiteral("teh|wrod|teh|speling")},
        MarkCase{"CodeFourColumnsDeeperThanItsListItemsText", QStringLiteral("- teh\n\n        wrod\n  speling"),
                 QStringLiteral("teh|speling")},
        MarkCase{"AFenceInsideAListItem", QStringLiteral("1. teh:\n\n    ```\n    wrod\n    ```\n    speling"),
                 QStringLiteral("teh|speling")},
        MarkCase{"TextLeftOfTheListEndsIt", QStringLiteral("- teh\n\nwrod\n\n    speling"), QStringLiteral("teh|wrod")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SpellCheckHighlighterTest, OnlyMarkdownTabsSkipCodeAndLinkTargets)
{
    const QString text = QStringLiteral("```\nteh\n```\n`wrod` [a](speling.png)");
    load(text);
    EXPECT_EQ(marked(), QStringLiteral("teh|wrod|speling")) << "a plain text";
    // The text is not loaded again: changing the mode has to cause a new check by itself, and that
    // check must also take away marks already set.
    editor.spelling->setMarkdown(true);
    scheduler.runDue();
    EXPECT_EQ(marked(), QString()) << "the same text as Markdown";
}

TEST_F(SpellCheckHighlighterTest, AFenceOpenedOrClosedAboveChecksTheLinesBelowAgain)
{
    editor.spelling->setMarkdown(true);
    load(QStringLiteral("wrod\nteh\n```\nspeling"));
    ASSERT_EQ(marked(), QStringLiteral("wrod|teh"));
    QTextCursor cursor(view().document());
    // The cursor starts at position 0, so the new fence becomes the first line. The old fence, now
    // the fourth line, closes it instead of opening one: "wrod" and "teh" turn into code and
    // "speling" into text, though none of these three lines was edited.
    cursor.insertText(QStringLiteral("```\n"));
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("speling")) << "the lines between the fences are code now";
    cursor.setPosition(0);
    // EndOfBlock stops before the line break, so removing the selection leaves an empty first
    // line. The lower fence then opens a block again and the marks return to where they began.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("wrod|teh"));
}

TEST_F(SpellCheckHighlighterTest, AParagraphEndedOrBegunAboveChecksTheIndentedLinesBelowAgain)
{
    editor.spelling->setMarkdown(true);
    load(QStringLiteral("wrod\n    teh\n    speling"));
    ASSERT_EQ(marked(), QStringLiteral("wrod|teh|speling")) << "the indented lines go on with the paragraph";
    QTextCursor cursor(view().document());
    // Position 4 is the end of "wrod", so the break leaves an empty line between the paragraph and
    // the indented lines. With no paragraph to continue, their four spaces make them code.
    cursor.setPosition(4);
    cursor.insertText(QStringLiteral("\n"));
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("wrod")) << "after a blank line they are code";
    cursor.deletePreviousChar();
    // The edit was made right beside "wrod", and a word being typed waits for its mark until the
    // insertion point leaves it, so the insertion point is moved away. characterCount() includes
    // the final paragraph separator; one less is the last valid position.
    moveTo(view().document()->characterCount() - 1);
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("wrod|teh|speling"));
}

TEST_F(SpellCheckHighlighterTest, MarksStayOutOfTheTextAndItsUndoHistory)
{
    load(QStringLiteral("Teh cat"));
    ASSERT_EQ(marked(), QStringLiteral("Teh"));
    // Marks are formats of a line's layout, not character formats of the document. Set as
    // character formats they would add an undo step, flag the document as modified and reach the
    // delegate as a change.
    EXPECT_FALSE(view().document()->isUndoAvailable());
    EXPECT_FALSE(view().document()->isModified());
    EXPECT_EQ(editor.delegate.textChanges, 0);
    EXPECT_EQ(view().text(), QStringLiteral("Teh cat"));
}

TEST_F(SpellCheckHighlighterTest, TheWordBeingTypedIsMarkedOnceTheInsertionPointLeavesIt)
{
    load(QString());
    QTest::keyClicks(&view(), QStringLiteral("wrod"));
    scheduler.runDue();
    EXPECT_EQ(marked(), QString()) << "still being typed";
    QTest::keyClicks(&view(), QStringLiteral(" speling"));
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("wrod"));
    // The text is now 12 characters long and "speling" runs from 5 to 12, so one step left lands
    // at 11, inside the word. Home then leaves it, and its mark appears.
    QTest::keyClick(&view(), Qt::Key_Left);
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("wrod")) << "the insertion point is still inside the word";
    QTest::keyClick(&view(), Qt::Key_Home);
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("wrod|speling"));
    // A word only walked into, not typed, keeps its mark.
    moveTo(2);
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("wrod|speling"));
}

TEST_F(SpellCheckHighlighterTest, MarksOfAHiddenViewComeWhenItIsShown)
{
    view().hide();
    load(QStringLiteral("Teh cat"));
    EXPECT_EQ(marked(), QString());
    view().show();
    // No text is set after the view is shown: showing it must queue the check that was held back
    // while it was hidden.
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("Teh"));
}

TEST_F(SpellCheckHighlighterTest, NothingIsMarkedUntilTheDictionaryIsReady)
{
    checker.ready = false;
    load(QStringLiteral("Teh cat"));
    EXPECT_EQ(marked(), QString());
    // The text was loaded while the dictionary was not ready, so the view has to hear of the
    // change and check again without an edit.
    checker.becomeReady();
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("Teh"));
}

TEST_F(SpellCheckHighlighterTest, SwitchingOffRemovesEveryMarkAndSwitchingOnBringsThemBack)
{
    load(QStringLiteral("one teh two teh"));
    // A line break typed inside the line carries the second mark into a line of its own.
    moveTo(8);
    // Position 8 is just before "two", so the second "teh" moves to the new line together with its
    // mark. No pass runs before checking is switched off, so clearing has to find a mark on a line
    // that no pass has visited.
    QTest::keyClick(&view(), Qt::Key_Return);
    ASSERT_EQ(view().document()->blockCount(), 2);
    editor.spelling->setEnabled(false);
    scheduler.runDue();
    EXPECT_EQ(marked(), QString());
    editor.spelling->setEnabled(true);
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("teh|teh"));
}

TEST_F(SpellCheckHighlighterTest, RestylingTheTextKeepsTheMarks)
{
    load(QStringLiteral("Teh cat"));
    QTextCharFormat colour;
    colour.setForeground(Qt::blue);
    // A span is a start, a length and a format. Colours and marks share the line's layout formats,
    // so setting or clearing colours must leave the marks in place. No pass runs in this test that
    // could put them back.
    view().documentLayout().setFormatSpans({{0, 7, colour}});
    EXPECT_EQ(marked(), QStringLiteral("Teh"));
    view().documentLayout().clearColors();
    EXPECT_EQ(marked(), QStringLiteral("Teh"));
}

// Colouring, clearing the colours (as a new theme does) and switching spelling off reach only
// the lines that have colours or marks: asking every line of a long text for its layout would
// give each a layout object that stays, a few hundred bytes, more than its text takes.
TEST_F(SpellCheckHighlighterTest, RestylingALongTextGivesItsOtherLinesNoObjects)
{
    constexpr int kLines = 50000;
    load(QStringLiteral("Teh blue cat\n") + QStringLiteral("a correct line of text\n").repeated(kLines));
    const QTextBlock first = view().document()->firstBlock();
    // Tells a colour from a spelling mark by the foreground property, which a mark does not have:
    // the first line keeps its mark after clearColors(), yet must count as uncoloured.
    const auto hasColour = [&](const QTextBlock &block) {
        const auto formats = view().documentLayout().blockFormats(block);
        return std::any_of(formats.cbegin(), formats.cend(),
                           [](const auto &range) { return range.format.hasProperty(QTextFormat::ForegroundBrush); });
    };
    // Gives free heap memory back first, for a steadier start. uordblks is the number of bytes
    // allocated, so the difference between the two readings is what the restyling left behind.
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    QTextCharFormat colour;
    colour.setForeground(Qt::blue);
    view().documentLayout().setFormatSpans({{4, 4, colour}});
    ASSERT_TRUE(hasColour(first));
    ASSERT_EQ(view().documentLayout().blockFormats(first).size(), 2) << "the colour and the mark";
    view().documentLayout().clearColors();
    EXPECT_FALSE(hasColour(first));
    editor.spelling->setEnabled(false);
    const size_t after = mallinfo2().uordblks;
    // The limit is 40 bytes a line, 2,000,000 in all, well below what a layout object for each
    // line would take. The sizes are unsigned, so a drop in memory counts as zero instead of
    // wrapping round to a huge number. The marks are read after the measurement, so that whatever
    // reading them allocates is not counted.
    EXPECT_LT(after > before ? after - before : 0, size_t(kLines) * 40);
    EXPECT_EQ(marked(), QString());
}

// Colours carried into a new line by a line break typed inside them go with the others.
TEST_F(SpellCheckHighlighterTest, ColoursCarriedIntoANewLineAreClearedWithTheRest)
{
    load(QStringLiteral("blue words here\nplain"));
    QTextCharFormat colour;
    colour.setForeground(Qt::blue);
    view().documentLayout().setFormatSpans({{0, 15, colour}});
    moveTo(5);
    QTest::keyClick(&view(), Qt::Key_Return);
    const QTextBlock second = view().document()->firstBlock().next();
    ASSERT_EQ(second.text(), QStringLiteral("words here"));
    // The coloured pieces of a line, joined by a bar. Formats without a foreground, such as
    // spelling marks, are passed over.
    const auto foregrounds = [&](const QTextBlock &block) {
        QStringList found;
        for (const auto &range : view().documentLayout().blockFormats(block)) {
            if (range.format.hasProperty(QTextFormat::ForegroundBrush))
                found.append(block.text().mid(range.start, range.length));
        }
        return found.join(u'|');
    };
    // Makes sure the break, typed at position 5, did carry the colour into the new line; without
    // it the loop below would pass with nothing to clear.
    ASSERT_EQ(foregrounds(second), QStringLiteral("words here"));
    view().documentLayout().clearColors();
    for (QTextBlock block = view().document()->firstBlock(); block.isValid(); block = block.next())
        EXPECT_EQ(foregrounds(block), QString()) << "line " << block.blockNumber() + 1;
}

TEST_F(SpellCheckHighlighterTest, TheMenuOffersSuggestionsThenAddingTheWord)
{
    load(QStringLiteral("a wrod here"));
    QMenu *shown = openMenu(view(), 3);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(actionTexts(*shown, 4),
              (QStringList{QStringLiteral("word"), QStringLiteral("wrong"), QStringLiteral("Add to Dictionary"), QStringLiteral("---")}));
    EXPECT_TRUE(shown->actions().constFirst()->font().bold());
    // The text view's own items follow.
    EXPECT_GT(shown->actions().size(), 5);
}

// The menu key asks about the word at the insertion point, wherever the pointer is.
TEST_F(SpellCheckHighlighterTest, TheMenuKeyOffersCorrectionsForTheWordAtTheInsertionPoint)
{
    load(QStringLiteral("a wrod here"));
    moveTo(4);
    // The event's point is in the corner, away from the word, while the insertion point at 4 is
    // inside "wrod" (2 to 6). Suggestions for it can therefore come from the insertion point
    // alone.
    const QPoint corner(1, 1);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, corner, view().viewport()->mapToGlobal(corner));
    QApplication::sendEvent(view().viewport(), &event);
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTexts(*menu, 1), QStringList{QStringLiteral("word")});
}

TEST_F(SpellCheckHighlighterTest, ASuggestionReplacesTheWordInOneUndoStep)
{
    load(QStringLiteral("a wrod here"));
    // The end of the text, outside the word: the replacement has to go to the word under the
    // click, not to the one at the insertion point.
    moveTo(11);
    QMenu *shown = openMenu(view(), 4);
    ASSERT_NE(shown, nullptr);
    trigger(*shown, QStringLiteral("word"));
    EXPECT_EQ(view().text(), QStringLiteral("a word here"));
    EXPECT_EQ(editor.delegate.lastText, QStringLiteral("a word here")) << "the tab hears of the change";
    scheduler.runDue();
    EXPECT_EQ(marked(), QString());
    view().document()->undo();
    EXPECT_EQ(view().text(), QStringLiteral("a wrod here"));
    // One undo brought the old word back and nothing is left to undo, so removing and inserting
    // were a single step.
    EXPECT_FALSE(view().document()->isUndoAvailable());
}

TEST_F(SpellCheckHighlighterTest, AWordWithoutSuggestionsSaysSo)
{
    load(QStringLiteral("Teh cat"));
    QMenu *shown = openMenu(view(), 1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(actionTexts(*shown, 3), (QStringList{QStringLiteral("No Spelling Suggestions"), QStringLiteral("Add to Dictionary"), QStringLiteral("---")}));
    EXPECT_FALSE(shown->actions().constFirst()->isEnabled());
}

TEST_F(SpellCheckHighlighterTest, AnAddedWordLosesItsMarkInEveryView)
{
    SpelledView other(settings, checker, scheduler);
    // Not yet checked here: both views share the scheduler, so the runDue() inside load() runs the
    // passes of both.
    other.view.setText(QStringLiteral("teh other"));
    load(QStringLiteral("Teh cat, teh dog"));
    ASSERT_EQ(marked(), QStringLiteral("Teh|teh"));
    ASSERT_EQ(markedWords(other.view), QStringLiteral("teh"));
    // Position 10 is inside the second word, "teh" (9 to 12). Adding it leaves "Teh" marked, as
    // the fake dictionary lists the two spellings separately.
    QMenu *shown = openMenu(view(), 10);
    ASSERT_NE(shown, nullptr);
    trigger(*shown, QStringLiteral("Add to Dictionary"));
    EXPECT_EQ(checker.added, QStringList{QStringLiteral("teh")});
    scheduler.runDue();
    EXPECT_EQ(marked(), QStringLiteral("Teh"));
    EXPECT_EQ(markedWords(other.view), QString());
    EXPECT_EQ(view().text(), QStringLiteral("Teh cat, teh dog"));
}

TEST_F(SpellCheckHighlighterTest, NoCorrectionsOverACorrectWordOrWithCheckingOff)
{
    load(QStringLiteral("Teh cat"));
    QMenu *shown = openMenu(view(), 5);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(actionTexts(*shown, 10).filter(QStringLiteral("Dictionary")), QStringList());
    shown->close();
    // No pass runs between switching off and opening the menu, so the menu must go by the setting
    // and not wait for the marks to be cleared.
    editor.spelling->setEnabled(false);
    shown = openMenu(view(), 1);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(actionTexts(*shown, 10).filter(QStringLiteral("Dictionary")), QStringList());
}

// A megabyte of text: only the lines in view are checked, those scrolled into view next, and a
// keystroke checks its own line again.
TEST_F(SpellCheckHighlighterTest, OnlyTheTextInViewIsChecked)
{
    QString text;
    for (int line = 0; text.size() < 1024 * 1024; ++line)
        text += QStringLiteral("line %1 has one wrod in it\n").arg(line);
    load(text);
    // About 35,000 lines. Five words a line is a low estimate, since each has six besides its
    // number, which makes the limits below a little stricter.
    const qsizetype words = text.count(u'\n') * 5;
    EXPECT_GT(checker.questions, 0);
    EXPECT_LT(checker.questions, words / 50);
    EXPECT_EQ(view().document()->firstBlock().layout()->formats().size(), 1);

    const qsizetype before = checker.questions;
    moveTo(0);
    QTest::keyClicks(&view(), QStringLiteral("x "));
    scheduler.runDue();
    // With the typed "x" the first line has at most eight words. Checking the next line as well
    // would add at least six more and go over ten.
    EXPECT_LE(checker.questions - before, 10) << "one line checked again";

    view().verticalScrollBar()->setValue(view().verticalScrollBar()->maximum());
    scheduler.runDue();
    // The text ends with a line break, so the last block is empty and the one before it holds the
    // last words.
    const QTextBlock last = view().document()->lastBlock().previous();
    ASSERT_EQ(last.text().section(u' ', 4), QStringLiteral("wrod in it"));
    EXPECT_EQ(view().documentLayout().blockFormats(last).size(), 1) << "the last line, scrolled into view, is marked";
    EXPECT_LT(checker.questions, words / 25);
}

// A line far longer than the view shows is checked only where it is in view.
TEST_F(SpellCheckHighlighterTest, OnlyThePartOfALongLineInViewIsChecked)
{
    QString line;
    while (line.size() < 200'000)
        line += QStringLiteral("one wrod here ");
    load(line);
    // Each of the three words in the repeated piece is followed by a space, so counting spaces
    // gives the number of words, some 43,000.
    const qsizetype words = line.count(u' ');
    EXPECT_GT(checker.questions, 0);
    EXPECT_LT(checker.questions, words / 10);
    const auto marks = [&] { return view().documentLayout().blockFormats(view().document()->firstBlock()); };
    ASSERT_FALSE(marks().isEmpty());
    EXPECT_LT(marks().constLast().start, 20'000);

    view().verticalScrollBar()->setValue(view().verticalScrollBar()->maximum());
    scheduler.runDue();
    // The last "wrod" starts 10 characters before the end and the one before it 24, so only a mark
    // on the very last one satisfies this.
    EXPECT_GT(marks().constLast().start, line.size() - 20) << "the end of the line, scrolled into view, is marked";
    EXPECT_EQ(marks().constFirst().start, 4) << "marks elsewhere in the line stay";
    EXPECT_LT(checker.questions, words / 5);
}

// A pass gives way once its time is up, but only after checking a line: at the end of a line
// of megabytes, finding the text in view alone once took longer than a pass may run, and every
// pass gave way at once and started the next, for as long as the view stayed there.
TEST_F(SpellCheckHighlighterTest, EveryPassChecksALineEvenWhenItsTimeIsUp)
{
    // With no time at all, each pass is over its budget from the start and may check just the one
    // line it is bound to.
    editor.spelling->setPassBudget(std::chrono::nanoseconds(0));
    // Not load(): its runDue() would run every pass at once, and the marks after each single pass
    // could not be seen.
    view().setText(QStringLiteral("one wrod\ntwo speling\nthree teh"));
    const QStringList expected = {QStringLiteral("wrod"), QStringLiteral("wrod|speling"), QStringLiteral("wrod|speling|teh")};
    for (const QString &marks : expected) {
        ASSERT_TRUE(scheduler.runFirstDue());
        ASSERT_EQ(marked(), marks) << "a line checked by each pass";
    }
    // Once the last line is checked no further pass may be queued, or the view would keep the
    // scheduler busy for ever.
    scheduler.runDue();
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

// The wavy line is drawn under the word, in the theme's colour.
TEST_F(SpellCheckHighlighterTest, TheUnderlineIsDrawnUnderTheWordInTheThemesColour)
{
    load(QStringLiteral("good wrod"));
    const QImage image = view().viewport()->grab().toImage();
    // The line is thin and smoothed, so its pixels are the theme's red mixed with the white
    // background: clearly more red than green or blue, as no pixel of the black text is.
    const auto redPixelsUnder = [&](int start, int end) {
        QTextCursor cursor(view().document());
        cursor.setPosition(start);
        const QRect from = view().cursorRect(cursor);
        cursor.setPosition(end);
        // The two rectangles give the word's left and right edges, which holds only while both
        // positions are on the same line of the view. The rows go six pixels below the cursor
        // rectangle to take in the wavy line.
        const QRect to = view().cursorRect(cursor);
        // The picture has the screen's pixels: more than the view's at a font DPI above 96.
        const qreal ratio = image.devicePixelRatio();
        int count = 0;
        for (int y = qRound(from.top() * ratio); y <= qRound((from.bottom() + 6) * ratio) && y < image.height(); ++y) {
            for (int x = qRound(from.left() * ratio); x < qRound(to.left() * ratio); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.red() > pixel.green() + 40 && pixel.red() > pixel.blue() + 40)
                    ++count;
            }
        }
        return count;
    };
    // "good" covers 0 to 4 and "wrod" 5 to 9. The correct word is the control: it shows that black
    // text alone does not count as red.
    EXPECT_EQ(redPixelsUnder(0, 4), 0);
    EXPECT_GT(redPixelsUnder(5, 9), 4);
}

// With the system's dictionary and a personal word list in a temporary folder, adding a word
// from the menu takes its mark away and keeps the word for the next launch.
TEST_F(SpellCheckHighlighterTest, AddingAWordToTheSystemDictionaryFromTheMenu)
{
    // Declared before the checker, so the folder is still there for as long as the checker exists.
    // It keeps the test away from the user's own word list.
    QTemporaryDir home;
    EnchantSpellChecker enchant({{QStringLiteral("en_US")}, home.filePath(QStringLiteral("enchant"))});
    SpelledView real(settings, enchant, scheduler);
    real.view.setText(QStringLiteral("Zorblax is here"));
    // The real dictionary becomes ready in real time, which the manual scheduler cannot advance,
    // so this is an actual wait with a generous limit. The pass that follows is run by hand as
    // elsewhere.
    ASSERT_TRUE(quillet::test::waitUntil([&] { return enchant.isReady(); }, std::chrono::milliseconds(20000)));
    scheduler.runDue();
    ASSERT_EQ(markedWords(real.view), QStringLiteral("Zorblax"));
    QMenu *shown = openMenu(real.view, 2);
    ASSERT_NE(shown, nullptr);
    trigger(*shown, QStringLiteral("Add to Dictionary"));
    scheduler.runDue();
    EXPECT_EQ(markedWords(real.view), QString());
    // The personal list is a file named after the language with one word a line. Reading it from
    // disk shows that the word was written out and not merely remembered by the running checker.
    QFile list(QDir(home.filePath(QStringLiteral("enchant"))).filePath(QStringLiteral("en_US.dic")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().split('\n').contains("Zorblax"));
}

} // namespace
