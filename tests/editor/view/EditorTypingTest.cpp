// Typing behaviour and editing commands of the editor text view, as a table of
// {text with selection, language, settings, key or command} -> {text, selection}. Every
// change must undo in one step.
#include "editor/view/EditorTextView.h"

#include "fakes/FakeTextViewDelegate.h"
#include "fakes/MarkedText.h"
#include "fakes/QStringPrinter.h"
#include "fakes/SettingsWithFakes.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quillet;
using test::MarkedText;

namespace {

using Action = std::function<void(EditorTextView &)>;
using Settings = std::function<void(SettingsStore &)>;

// The returned lambda copies the key and modifiers, since it runs later, inside the test body,
// long after this call has returned.
Action key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return [=](EditorTextView &view) { QTest::keyClick(&view, k, modifiers); };
}

// Only the pointer is captured, so the text must outlive the action, as string literals do. Each
// character arrives as its own key press, so the view reacts to one before it sees the next.
Action typed(const char *text)
{
    return [=](EditorTextView &view) { QTest::keyClicks(&view, QString::fromUtf8(text)); };
}

// Calls the method directly, so such a row tests the command itself and no key binding. It takes
// only non-const methods without arguments or result.
Action command(void (EditorTextView::*method)())
{
    return [=](EditorTextView &view) { (view.*method)(); };
}

// A callable that does nothing, not an empty std::function: the test calls the settings of each
// row unchecked, and calling an empty one throws.
const Settings kDefaults = [](SettingsStore &) {};

// One row of the table. In the texts "|" stands for the caret and "«" and "»" enclose a selection;
// the test compares text and selection together, so a caret in the wrong place fails a row even
// when its text is right.
struct TypingCase
{
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits and underscores.
    const char *name;
    QString before;
    QString language; // empty: the view has no delegate
    Settings settings;
    Action action;
    // When its text without the marks equals that of the text before, the test expects the action
    // to leave no undo step.
    QString after;
};

// Rows expect list handling in "plain" and "markdown" but not in "json", which stands for code:
// Return after "- a" starts a new "- " item in plain text and a bare line in json. Bracket pairing
// is expected in both.
std::vector<TypingCase> typingCases()
{
    const QString plain = QStringLiteral("plain");
    const QString markdown = QStringLiteral("markdown");
    const QString json = QStringLiteral("json");
    const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    // With this, Return after " 1. a" copies just the leading space, where a numbered list would
    // have gone on with " 2. ".
    const Settings numbersOff = [](SettingsStore &s) { s.setNumberedListsEnabled(false); };
    const Settings checklistsOff = [](SettingsStore &s) { s.setChecklistsEnabled(false); };
    // Makes the indent unit one tab instead of four spaces: Tab on "- a" then gives "\t- a".
    const Settings tabs = [](SettingsStore &s) { s.setIndentUsingSpaces(false); };
    // Some rows combine several rules. Shift-Tab over lines indented by six spaces, one tab and
    // nothing leaves two spaces, nothing and nothing, as each line loses at most one unit.
    // Toggling a checklist treats each line by itself: "a" and "- b" gain a box while "- [x] c"
    // loses its marker. An opening bracket gets its closer at the end of the text or before a
    // space or line end, but not before a letter or underscore.
    return {
        // Return
        {"ReturnContinuesChecklist", "- [ ] buy|", plain, kDefaults, key(Qt::Key_Return), "- [ ] buy\n- [ ] |"},
        {"ReturnContinuesCheckedAsUnchecked", "- [x] a|", markdown, kDefaults, key(Qt::Key_Return), "- [x] a\n- [ ] |"},
        {"ReturnContinuesBullet", "  * a|", plain, kDefaults, key(Qt::Key_Return), "  * a\n  * |"},
        {"ReturnCountsOn", "2. a|", plain, kDefaults, key(Qt::Key_Return), "2. a\n3. |"},
        {"ReturnOnEmptyItemEndsTheList", "x\n- [ ] |", plain, kDefaults, key(Qt::Key_Return), "x\n|"},
        {"ReturnRightAfterMarkerRemovesIt", "- |abc", plain, kDefaults, key(Qt::Key_Return), "|abc"},
        {"ReturnCopiesIndentation", "    code|", json, kDefaults, key(Qt::Key_Return), "    code\n    |"},
        {"ReturnInCodeIgnoresLists", "- a|", json, kDefaults, key(Qt::Key_Return), "- a\n|"},
        {"ReturnWithNumbersOffCopiesIndentation", " 1. a|", plain, numbersOff, key(Qt::Key_Return), " 1. a\n |"},
        {"ReturnWithoutDelegateContinuesLists", "- a|", QString(), kDefaults, key(Qt::Key_Return), "- a\n- |"},
        {"ReturnReplacesSelection", "- a«bc»", plain, kDefaults, key(Qt::Key_Return), "- a\n- |"},
        {"ShiftReturnIsReturn", "- a|", plain, kDefaults, key(Qt::Key_Return, Qt::ShiftModifier), "- a\n- |"},
        // Tab and Shift-Tab
        {"TabNestsNumberAndRestartsAtOne", "3. a|", plain, kDefaults, key(Qt::Key_Tab), "    1. a|"},
        {"TabNestsFirstNumber", "1. |a", plain, kDefaults, key(Qt::Key_Tab), "    1. |a"},
        {"TabNestsBullet", "- a|", markdown, kDefaults, key(Qt::Key_Tab), "    - a|"},
        {"TabNestsWithTabUnit", "- a|", plain, tabs, key(Qt::Key_Tab), "\t- a|"},
        {"TabInCodeInsertsSpaces", "x|", json, kDefaults, key(Qt::Key_Tab), "x    |"},
        {"TabInCodeInsertsTab", "x|", json, tabs, key(Qt::Key_Tab), "x\t|"},
        {"TabIndentsSelectedLines", "«a\nb»", json, kDefaults, key(Qt::Key_Tab), "«    a\n    b»"},
        {"ShiftTabRemovesOneTab", "\t  x|", json, kDefaults, key(Qt::Key_Backtab, Qt::ShiftModifier), "  x|"},
        {"ShiftTabRemovesSpacesUpToWidth", "  x|", json, kDefaults, key(Qt::Key_Backtab, Qt::ShiftModifier), "x|"},
        {"ShiftTabOutdentsSelectedLines", "«      a\n\tb\nc»", json, kDefaults, key(Qt::Key_Backtab, Qt::ShiftModifier),
         "«  a\nb\nc»"},
        // Brackets
        {"BracketBeforeWordIsSingle", "|abc", json, kDefaults, typed("("), "(|abc"},
        {"BracketAtEndIsPaired", "x|", json, kDefaults, typed("("), "x(|)"},
        {"BracketBeforeSpaceIsPaired", "| x", plain, kDefaults, typed("["), "[|] x"},
        {"BraceBeforeLineEndIsPaired", "|\nx", plain, kDefaults, typed("{"), "{|}\nx"},
        {"BracketBeforeUnderscoreIsSingle", "|_x", json, kDefaults, typed("("), "(|_x"},
        {"BracketBeforeAccentedLetterIsSingle", "|é", json, kDefaults, typed("("), "(|é"},
        {"BracketOverSelectionIsSingle", "«ab»", json, kDefaults, typed("("), "(|"},
        {"ClosingBracketIsPlain", "|", json, kDefaults, typed(")"), ")|"},
        {"ClosingBracketStepsOverTheSame", "f(x|)", json, kDefaults, typed(")"), "f(x)|"},
        {"ClosingBraceStepsOverTheSameBeforeLineEnd", "{|}\nx", plain, kDefaults, typed("}"), "{}|\nx"},
        {"ClosingBracketBeforeAnotherCloserIsTyped", "(x|]", plain, kDefaults, typed(")"), "(x)|]"},
        {"ClosingBracketOverSelectionReplacesIt", "(«x»)", json, kDefaults, typed(")"), "()|)"},
        // Backspace
        {"BackspaceRemovesMarkerKeepsIndent", "    - |", plain, kDefaults, key(Qt::Key_Backspace), "    |"},
        {"BackspaceRemovesMarkerBeforeContent", "- [ ] |task", plain, kDefaults, key(Qt::Key_Backspace), "|task"},
        {"BackspaceToTabStop", "    |", json, kDefaults, key(Qt::Key_Backspace), "|"},
        {"BackspaceSixSpacesToFour", "      |x", json, kDefaults, key(Qt::Key_Backspace), "    |x"},
        {"BackspaceOneCharacter", "ab|", json, kDefaults, key(Qt::Key_Backspace), "a|"},
        {"BackspaceInCodeKeepsMarker", "- |", json, kDefaults, key(Qt::Key_Backspace), "-|"},
        // Checkboxes and checklists
        {"CtrlReturnTogglesCheckbox", "- [ ] a|", plain, kDefaults, key(Qt::Key_Return, Qt::ControlModifier), "- [x] a|"},
        {"CtrlReturnUnchecks", "  * [x] |done", markdown, kDefaults, key(Qt::Key_Return, Qt::ControlModifier),
         "  * [ ] |done"},
        {"ToggleChecklistOverLines", "«a\n- b\n- [x] c\n»", plain, kDefaults,
         key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier), "«- [ ] a\n- [ ] b\nc»\n"},
        {"ToggleChecklistCommand", "  buy |milk", plain, kDefaults, command(&EditorTextView::toggleChecklist),
         "«  - [ ] buy milk»"},
        {"ToggleChecklistOnEmptyLastLineChangesNothing", "a\n|", plain, kDefaults,
         command(&EditorTextView::toggleChecklist), "a\n|"},
        {"ToggleChecklistNeedsChecklists", "a|", plain, checklistsOff, command(&EditorTextView::toggleChecklist), "a|"},
        {"ToggleChecklistNotInCode", "a|", json, kDefaults, command(&EditorTextView::toggleChecklist), "a|"},
        // Moving and duplicating lines
        {"AltUpMovesLine", "a\nb|\nc", json, kDefaults, key(Qt::Key_Up, Qt::AltModifier), "b|\na\nc"},
        {"CtrlAltDownMovesLine", "a|\nb\nc", json, kDefaults, key(Qt::Key_Down, ctrlAlt), "b\na|\nc"},
        {"MoveDownMovesOnlyFirstSelectedLine", "«a\nb\nc»\nd", plain, kDefaults, key(Qt::Key_Down, ctrlAlt),
         "b\n|a\nc\nd"},
        {"MoveDownIntoLastLine", "x|y\nz", plain, kDefaults, key(Qt::Key_Down, Qt::AltModifier), "z\nx|y"},
        {"MoveLastLineDownChangesNothing", "a\nb|", plain, kDefaults, key(Qt::Key_Down, Qt::AltModifier), "a\nb|"},
        {"MoveFirstLineUpChangesNothing", "a|\nb", plain, kDefaults, key(Qt::Key_Up, Qt::AltModifier), "a|\nb"},
        {"MoveEmptyLastLineUp", "A\nB\n|", plain, kDefaults, key(Qt::Key_Up, Qt::AltModifier), "A\n|\nB"},
        {"DuplicateLastLine", "abc|", plain, kDefaults, key(Qt::Key_D, Qt::ControlModifier), "abc\nabc|"},
        {"DuplicateSelectsCopyLikeOriginal", "«abc»", plain, kDefaults, key(Qt::Key_D, Qt::ControlModifier), "abc\n«abc»"},
        {"DuplicateSelectedLines", "a\nb«c\nd»e\nf", json, kDefaults, command(&EditorTextView::duplicateLines),
         "a\nbc\nde\nb«c\nd»e\nf"},
        // Indent and outdent commands
        {"IndentCurrentLine", "a|b", json, kDefaults, command(&EditorTextView::indentCurrentLine), "    a|b"},
        {"IndentSelectedLinesSelectsResult", "«a\nb\n»c", json, kDefaults, command(&EditorTextView::indentSelectedLines),
         "«    a\n    b\n»c"},
        {"OutdentCurrentLine", "  x|", json, kDefaults, command(&EditorTextView::outdentCurrentLine), "x|"},
        {"OutdentWithoutIndentChangesNothing", "x|", json, kDefaults, command(&EditorTextView::outdentCurrentLine), "x|"},
    };
}

// Shows a row by its name in test output; without this, GoogleTest would dump the bytes of the
// struct. It must stay in the namespace of TypingCase to be found.
void PrintTo(const TypingCase &c, std::ostream *out)
{
    *out << c.name;
}

// The cases with several lines again, over a text whose lines end in "\r\n": every
// terminator must survive, and new lines end like the others. (A text of one line has no
// terminator to follow; its new lines end in "\n".)
std::vector<TypingCase> crlfCases()
{
    std::vector<TypingCase> cases;
    // A copy, because the loop rewrites both texts of the row.
    for (TypingCase c : typingCases()) {
        // Looks at the starting text only: "- a|" with Return is skipped although its result has
        // two lines, since that new line ends in "\n".
        if (!c.before.contains(u'\n'))
            continue;
        // Marks keep their place before the terminator: "a|\nb" becomes "a|\r\nb". The table must
        // hold no "\r\n" of its own, or this would double the "\r".
        c.before.replace(u'\n', QStringLiteral("\r\n"));
        c.after.replace(u'\n', QStringLiteral("\r\n"));
        cases.push_back(c);
    }
    return cases;
}

// A shown text view over fake settings, for one row of a table.
template<typename Row>
class TextViewFixture : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        view.resize(480, 320);
        view.show();
    }

    // Declared before the view, which is built from its store and notifications. Members are
    // destroyed in reverse order, so the view goes first, while the settings and the delegate
    // still exist.
    test::SettingsWithFakes settings;
    test::FakeTextViewDelegate delegate;
    EditorTextView view{settings.store, settings.notifications};
};

using EditorTyping = TextViewFixture<TypingCase>;

} // namespace

// Settings and delegate are in place before the text is loaded, and the action runs last. Loading
// has to leave the undo history empty, because the checks below count any available undo as the
// action's own.
TEST_P(EditorTyping, ChangesTextAndSelectionAndUndoesInOneStep)
{
    const TypingCase &c = GetParam();
    c.settings(settings.store);
    if (!c.language.isEmpty()) {
        delegate.language = c.language;
        view.setDelegate(&delegate);
    }
    MarkedText::load(view, c.before);
    // Read back from the view, so undo is compared with what the view itself returned, terminators
    // included.
    const QString original = view.text();

    c.action(view);

    EXPECT_EQ(MarkedText::of(view), c.after);
    const QString expected = MarkedText::parse(c.after).text;
    // Rows such as moving the first line up end here: an action that changes nothing must not
    // leave an empty undo step, and there is nothing to take back.
    if (expected == original) {
        EXPECT_FALSE(view.document()->isUndoAvailable());
        return;
    }
    // Rows without a language never attached the delegate, so it has no text to compare.
    if (!c.language.isEmpty()) {
        EXPECT_EQ(delegate.lastText, expected);
    }
    // Exactly one undo. If the action had made two steps, the text would not be back to the
    // original, or another undo would still be available.
    view.document()->undo();
    EXPECT_EQ(view.text(), original);
    EXPECT_FALSE(view.document()->isUndoAvailable());
}

// Whole typed sequences: an automatic closer is typed over, never doubled.
struct TypedSequenceCase
{
    const char *name;
    QString before;
    QString language;
    const char *keys;
    QString after;
};

void PrintTo(const TypedSequenceCase &c, std::ostream *out)
{
    *out << c.name;
}

using EditorTypedSequence = TextViewFixture<TypedSequenceCase>;

// Typing "f(x)" passes through "f(|)" and "f(x|)"; the last key then moves the caret over the
// closer already there and gives "f(x)|". Undo is not checked here, since a sequence may take
// several steps.
TEST_P(EditorTypedSequence, LeavesTheTextAsTyped)
{
    const TypedSequenceCase &c = GetParam();
    delegate.language = c.language;
    view.setDelegate(&delegate);
    MarkedText::load(view, c.before);
    QTest::keyClicks(&view, QString::fromUtf8(c.keys));
    EXPECT_EQ(MarkedText::of(view), c.after);
}

// In "CallBeforeText" the bracket is typed before a space, so it is paired: "a[|] = 1", then
// "a[i|] = 1", and the typed closer steps out to "a[i]| = 1".
const TypedSequenceCase kTypedSequences[] = {
    {"Checkbox", "|", QStringLiteral("markdown"), "- [ ] milk", "- [ ] milk|"},
    {"Call", "|", QStringLiteral("plain"), "f(x)", "f(x)|"},
    {"EmptyCall", "|", QStringLiteral("json"), "f();", "f();|"},
    {"Nested", "|", QStringLiteral("json"), "{[(a)]}", "{[(a)]}|"},
    {"NestedCalls", "|", QStringLiteral("plain"), "f(g(x))", "f(g(x))|"},
    {"CallBeforeText", "| = 1", QStringLiteral("json"), "a[i]", "a[i]| = 1"},
    // Past the closer it stepped over, a closer is typed again.
    {"OneCloserTooMany", "|", QStringLiteral("plain"), "())", "())|"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditorTypedSequence, ::testing::ValuesIn(kTypedSequences),
                         [](const auto &info) { return std::string(info.param.name); });

// Keyboards that compose characters commit brackets through the input method.
TEST(EditorTypedBracket, CommittedThroughTheInputMethodStepsOverTheSame)
{
    // No delegate is set, so bracket pairing has to work without one.
    test::SettingsWithFakes settings;
    EditorTextView view{settings.store, settings.notifications};
    view.resize(480, 320);
    view.show();
    MarkedText::load(view, QStringLiteral("a|"));
    // The first commit must turn "a|" into "a[|]" for the second to have a closer to step over;
    // inserting both plainly would give the same text only if no closer were added.
    for (const QString &commit : {QStringLiteral("["), QStringLiteral("]")}) {
        QInputMethodEvent event;
        event.setCommitString(commit);
        // Delivered before the call returns, so the second commit meets the result of the first,
        // and the event can live on the stack.
        QCoreApplication::sendEvent(&view, &event);
    }
    EXPECT_EQ(MarkedText::of(view), QStringLiteral("a[]|"));
}

// Both suites run the same test body. Row names may repeat between them because the prefixes,
// Cases and Crlf, keep the full test names apart.
INSTANTIATE_TEST_SUITE_P(Cases, EditorTyping, ::testing::ValuesIn(typingCases()),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Crlf, EditorTyping, ::testing::ValuesIn(crlfCases()),
                         [](const auto &info) { return std::string(info.param.name); });
