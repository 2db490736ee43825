// The find bar of the text view: search as you type, next and previous with wrap-around, the
// match count, replacing, and the keyboard focus.
#include "editor/view/EditorContentView.h"
#include "editor/view/EditorTextView.h"
#include "editor/view/FindBar.h"
#include "editor/view/LineNumberGutterView.h"
#include "editor/view/TextSearch.h"
#include "fakes/QStringPrinter.h"
#include "fakes/SettingsWithFakes.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace quillet;

namespace {

// performFindPanelAction() receives these numbers through the cast in perform(), so changing a
// value here sends another command.
enum class Tag : int { Show = 1, Next = 2, Previous = 3, UseSelection = 7, Hide = 11, Replace = 12 };

TEST(TextSearchTest, FindsWithWrapAroundCaseAndCount)
{
    // An empty optional means no match anywhere; a match that lies only on the other side of
    // `from` is still found, by wrapping.
    struct Case
    {
        const char *name;
        QString text;
        QString pattern;
        Qt::CaseSensitivity caseSensitivity;
        qsizetype from;
        std::optional<qsizetype> next;     // searching forwards from `from`
        std::optional<qsizetype> previous; // searching backwards from `from`
        qsizetype count;
    };
    // The three spellings start at 0, 4 and 8, and "dog" at 12.
    const QString words = QStringLiteral("Cat cat CAT dog");
    // Searching backwards takes only a match that ends at or before `from`: from 2, the "Cat" at 0
    // ends at 3, so the search wraps to 8, while in the CR LF row the "x" at 0 ends at exactly 1
    // and is taken. Searching forwards goes by where a match starts, so "dog" is found from 12
    // itself.
    const Case cases[] = {
        {"ignoring case finds every spelling", words, QStringLiteral("cat"), Qt::CaseInsensitive, 1, 4, 8, 3},
        {"matching case finds one", words, QStringLiteral("cat"), Qt::CaseSensitive, 0, 4, 4, 1},
        {"next wraps to the start", words, QStringLiteral("cat"), Qt::CaseInsensitive, 9, 0, 4, 3},
        {"previous wraps to the end", words, QStringLiteral("Cat"), Qt::CaseInsensitive, 2, 4, 8, 3},
        {"a match at the search start counts", words, QStringLiteral("dog"), Qt::CaseSensitive, 12, 12, 12, 1},
        {"no match", words, QStringLiteral("bird"), Qt::CaseInsensitive, 0, std::nullopt, std::nullopt, 0},
        {"empty pattern", words, QString(), Qt::CaseInsensitive, 0, std::nullopt, std::nullopt, 0},
        {"empty text", QString(), QStringLiteral("a"), Qt::CaseInsensitive, 0, std::nullopt, std::nullopt, 0},
        {"matches do not overlap", QStringLiteral("aaaa"), QStringLiteral("aa"), Qt::CaseSensitive, 0, 0, 2, 2},
        {"beyond the end wraps", words, QStringLiteral("dog"), Qt::CaseSensitive, 99, 12, 12, 1},
        {"a pattern with a repeated last letter skips no match", QStringLiteral("xaaa aab aaab"), QStringLiteral("aab"),
         Qt::CaseSensitive, 0, 5, 10, 2},
        {"non-Latin text ignoring case", QStringLiteral("Straße STRASSE Ärger ärger"), QStringLiteral("ärger"),
         Qt::CaseInsensitive, 0, 15, 21, 2},
        {"a CR LF is two characters", QStringLiteral("x\r\nx\r\nx"), QStringLiteral("x"), Qt::CaseSensitive, 1, 3, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TextSearch search(c.pattern, c.caseSensitivity);
        EXPECT_EQ(search.next(c.text, c.from), c.next);
        EXPECT_EQ(search.previous(c.text, c.from), c.previous);
        // The scan and the list of matches must agree on the count. In "aaaa" both give 2 for
        // "aa", at 0 and 2, not 3.
        EXPECT_EQ(search.scan(c.text).total, c.count);
        EXPECT_EQ(search.all(c.text).size(), c.count);
    }
}

TEST(TextSearchTest, CountsAndFindsTheNextMatchInOneScan)
{
    const TextSearch search(QStringLiteral("ab"), Qt::CaseSensitive);
    const QString text = QStringLiteral("ab ab xab");
    // `place` is the one-based number of the match within the text, not an offset.
    struct Case
    {
        qsizetype from;
        qsizetype match;
        qsizetype place;
    };
    // The matches start at 0, 3 and 7. From 4 the next one is 7, the third; from 8 the last match
    // has already begun, so the scan wraps to 0 and the place returns to 1.
    for (const Case &c : {Case{0, 0, 1}, Case{1, 3, 2}, Case{3, 3, 2}, Case{4, 7, 3}, Case{8, 0, 1}, Case{99, 0, 1}}) {
        SCOPED_TRACE(c.from);
        const TextSearch::Scan scan = search.scan(text, c.from);
        EXPECT_EQ(scan.total, 3);
        EXPECT_EQ(scan.match, c.match);
        EXPECT_EQ(scan.place, c.place);
    }
    EXPECT_EQ(search.scan(QStringLiteral("xyz"), 0).match, std::nullopt);
    EXPECT_TRUE(search.matchesAt(text, 3, 2));
    EXPECT_FALSE(search.matchesAt(text, 3, 3));
    EXPECT_FALSE(TextSearch(QStringLiteral("AB"), Qt::CaseSensitive).matchesAt(text, 0, 2));
    EXPECT_TRUE(TextSearch(QStringLiteral("AB"), Qt::CaseInsensitive).matchesAt(text, 0, 2));
}

// Puts the view and its bar in a real window, because the tests send key events and ask
// QApplication for the focus widget.
class FindBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        content.resize(500, 300);
        content.show();
        content.activateWindow();
        // An inactive window has no focus widget to report, so the set-up stops here rather than
        // let focus checks fail later.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&content));
        view->setFocus();
    }

    FindBar &bar() { return *view->findBar(); }
    void perform(Tag tag) { view->performFindPanelAction(static_cast<int>(tag)); }
    QString selectedText() const
    {
        const TextRange range = view->selectedRange();
        return view->text().mid(range.location, range.length);
    }
    // Sends one key per character, so the bar searches for each prefix in turn and the selection
    // can move on the way. The field is emptied first because the keys only add to its text.
    void type(const QString &pattern)
    {
        bar().searchField()->clear();
        QTest::keyClicks(bar().searchField(), pattern);
    }

    // The view is constructed from the store and the notifications, so the settings are declared
    // first; `content`, declared last, is destroyed while they still exist.
    test::SettingsWithFakes settings;
    EditorTextView *view = new EditorTextView(settings.store, settings.notifications);
    EditorContentView content{view, new LineNumberGutterView};
};

TEST_F(FindBarTest, SearchesAsTheUserTypesAndStepsWithWrapAround)
{
    // CR and LF each take a position: "beta" is at 6, "better" at 12, "bet" at 19 and the last
    // "beta" at 24.
    view->setText(QStringLiteral("alpha beta\r\nbetter bet\r\nbeta"));
    view->setSelectedRange({2, 0});
    perform(Tag::Show);
    ASSERT_TRUE(view->isFindBarVisible());
    EXPECT_EQ(QApplication::focusWidget(), bar().searchField());
    EXPECT_EQ(bar().parentWidget(), &content) << "the bar belongs to the editor, beside the text";

    // The steps form one session: each starts from the selection, pattern and case setting left by
    // the one before, so their order matters.
    struct Step
    {
        const char *name;
        std::function<void()> act;
        TextRange selected;
        QString count;
    };
    // A growing pattern is searched from the start of the selection, not its end; otherwise typing
    // "et" after "b" would move on from 6 to 12. Likewise "Bet" still fits at 19, and only the
    // final "a" of "Beta" moves the selection to 24.
    const Step steps[] = {
        {"typing selects the first match after the insertion point", [&] { type(QStringLiteral("b")); }, {6, 1}, QStringLiteral("1 of 4")},
        {"the match grows with the pattern", [&] { QTest::keyClicks(bar().searchField(), QStringLiteral("et")); }, {6, 3}, QStringLiteral("1 of 4")},
        {"Return goes to the next match, past a line end", [&] { QTest::keyClick(bar().searchField(), Qt::Key_Return); }, {12, 3}, QStringLiteral("2 of 4")},
        {"next", [&] { perform(Tag::Next); }, {19, 3}, QStringLiteral("3 of 4")},
        {"next", [&] { perform(Tag::Next); }, {24, 3}, QStringLiteral("4 of 4")},
        {"next wraps to the first", [&] { perform(Tag::Next); }, {6, 3}, QStringLiteral("1 of 4")},
        {"previous wraps to the last", [&] { perform(Tag::Previous); }, {24, 3}, QStringLiteral("4 of 4")},
        {"Shift+Return goes back", [&] { QTest::keyClick(bar().searchField(), Qt::Key_Return, Qt::ShiftModifier); }, {19, 3}, QStringLiteral("3 of 4")},
        {"ignoring case", [&] { type(QStringLiteral("Beta")); }, {24, 4}, QStringLiteral("2 of 2")},
        {"matching case", [&] { bar().setCaseSensitive(true); }, {24, 4}, QStringLiteral("No matches")},
        {"no match leaves the selection", [&] { type(QStringLiteral("gamma")); }, {24, 4}, QStringLiteral("No matches")},
        {"an empty field counts nothing", [&] { bar().searchField()->clear(); perform(Tag::Next); }, {24, 4}, QString()},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(view->selectedRange(), step.selected);
        EXPECT_EQ(bar().countText(), step.count);
    }
}

TEST_F(FindBarTest, ReplaceAllIsOneUndoStepThatRestoresTheTextExactly)
{
    struct Case
    {
        const char *name;
        QString text;
        QString pattern;
        QString replacement;
        QString replaced;
    };
    // Only matches of the original text are replaced: "a" by "aa" in "aa a" makes three
    // replacements and gives "aaaa aa", without searching the inserted text again. The rows with
    // CR, CR LF and U+2029 check that terminators survive both the edit and the undo.
    const Case cases[] = {
        {"line feeds", QStringLiteral("one two\none\n"), QStringLiteral("one"), QStringLiteral("1"), QStringLiteral("1 two\n1\n")},
        {"CR LF kept", QStringLiteral("one\r\ntwo one\r\none"), QStringLiteral("ONE"), QStringLiteral("uno"),
         QStringLiteral("uno\r\ntwo uno\r\nuno")},
        {"mixed terminators kept", QStringLiteral("one\rtwo\r\none\none\u2029x"), QStringLiteral("one"), QStringLiteral("three"),
         QStringLiteral("three\rtwo\r\nthree\nthree\u2029x")},
        {"replacement holding the pattern", QStringLiteral("aa a"), QStringLiteral("a"), QStringLiteral("aa"), QStringLiteral("aaaa aa")},
        {"replacing with nothing", QStringLiteral("x-y-z\r\n-"), QStringLiteral("-"), QString(), QStringLiteral("xyz\r\n")},
    };
    perform(Tag::Replace);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view->setText(c.text);
        type(c.pattern);
        bar().replaceField()->setText(c.replacement);
        EXPECT_EQ(bar().replaceAll(), TextSearch(c.pattern, Qt::CaseInsensitive).scan(c.text).total);
        EXPECT_EQ(view->text(), c.replaced);
        view->undo();
        EXPECT_EQ(view->text(), c.text);
        // A single undo must have emptied the history. Had each match been a step of its own, or
        // had setText() left one behind, undo would still be available.
        EXPECT_FALSE(view->document()->isUndoAvailable());
        view->redo();
        EXPECT_EQ(view->text(), c.replaced);
    }
}

TEST_F(FindBarTest, ReplaceChangesTheSelectedMatchAndSelectsTheNext)
{
    view->setText(QStringLiteral("red green red red"));
    perform(Tag::Replace);
    EXPECT_TRUE(bar().showsReplace());
    type(QStringLiteral("red"));
    bar().replaceField()->setText(QStringLiteral("blue"));
    EXPECT_EQ(view->selectedRange(), (TextRange{0, 3}));

    // "blue" is one longer than "red", so the next match moves from 10 to 11, and it is now the
    // first of the two left.
    QTest::keyClick(bar().replaceField(), Qt::Key_Return);
    EXPECT_EQ(view->text(), QStringLiteral("blue green red red"));
    EXPECT_EQ(view->selectedRange(), (TextRange{11, 3}));
    EXPECT_EQ(bar().countText(), QStringLiteral("1 of 2"));

    view->setSelectedRange({5, 2}); // not a match: only moves on
    bar().replace();
    EXPECT_EQ(view->text(), QStringLiteral("blue green red red"));
    EXPECT_EQ(view->selectedRange(), (TextRange{11, 3}));

    // A match right after the replaced one comes next.
    view->setText(QStringLiteral("redRED red"));
    perform(Tag::Next);
    EXPECT_EQ(view->selectedRange(), (TextRange{0, 3}));
    // The search goes on right behind the inserted text, at 0 + 4. "RED" starts exactly there and
    // must be taken before the "red" at 8.
    bar().replace();
    EXPECT_EQ(view->text(), QStringLiteral("blueRED red"));
    EXPECT_EQ(view->selectedRange(), (TextRange{4, 3}));
}

TEST_F(FindBarTest, EscapeHidesTheBarAndGivesTheFocusBackToTheText)
{
    view->setText(QStringLiteral("some text"));
    // The unary plus turns each lambda into a plain function pointer, which gives both list
    // elements one type. The bar is shown again in each pass because Escape hid it in the one
    // before.
    for (QWidget *(*focusIn)(FindBar &) : {+[](FindBar &b) -> QWidget * { return b.searchField(); },
                                           +[](FindBar &b) -> QWidget * { return b.replaceField(); }}) {
        perform(Tag::Replace);
        QWidget *field = focusIn(bar());
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_FALSE(view->isFindBarVisible());
        EXPECT_EQ(QApplication::focusWidget(), view);
    }
}

TEST_F(FindBarTest, CommandsByTag)
{
    view->setText(QStringLiteral("first line\nsecond line\nline"));
    perform(Tag::Hide);
    EXPECT_FALSE(view->isFindBarVisible()) << "hiding a bar never shown is harmless";

    perform(Tag::Show);
    EXPECT_TRUE(view->isFindBarVisible());
    EXPECT_FALSE(bar().showsReplace());
    perform(Tag::Replace);
    EXPECT_TRUE(bar().showsReplace());

    view->setSelectedRange({6, 4});
    perform(Tag::UseSelection);
    EXPECT_EQ(bar().searchField()->text(), QStringLiteral("line"));
    // "line" is at 6, 18 and 23. The selection is the first of them, so the count has a place at
    // once, and Next goes on to 18.
    EXPECT_EQ(bar().countText(), QStringLiteral("1 of 3"));
    perform(Tag::Next);
    EXPECT_EQ(view->selectedRange(), (TextRange{18, 4}));

    view->setSelectedRange({0, 15}); // over a line end: its first line
    perform(Tag::UseSelection);
    EXPECT_EQ(bar().searchField()->text(), QStringLiteral("first line"));
    view->setSelectedRange({10, 3}); // starting with the line end: kept as it was
    perform(Tag::UseSelection);
    EXPECT_EQ(bar().searchField()->text(), QStringLiteral("first line"));

    // Focus is put on the text by hand, so the check below shows that Hide does not move it;
    // Escape, tested above, starts in a field instead.
    view->setFocus();
    perform(Tag::Hide);
    EXPECT_FALSE(view->isFindBarVisible());
    EXPECT_EQ(QApplication::focusWidget(), view) << "hiding leaves the focus where it was";
}

TEST_F(FindBarTest, TheCountFollowsEditsOfTheText)
{
    view->setText(QStringLiteral("ab ab"));
    perform(Tag::Show);
    type(QStringLiteral("ab"));
    EXPECT_EQ(bar().countText(), QStringLiteral("1 of 2"));
    view->setFocus();
    // Moving to the end drops the selected match, which typing would otherwise replace. No match
    // is selected afterwards, so the bar shows "3 matches" without a place.
    view->moveCursor(QTextCursor::End);
    QTest::keyClicks(view, QStringLiteral(" ab"));
    EXPECT_TRUE(test::waitUntil([&] { return bar().countText() == QStringLiteral("3 matches"); }))
        << bar().countText().toStdString();
}

// With no EditorContentView around it, the view itself is the parent of the bar, which spans its
// whole width.
TEST_F(FindBarTest, ABareViewShowsTheBarOverItsText)
{
    test::SettingsWithFakes otherSettings;
    EditorTextView bare(otherSettings.store, otherSettings.notifications);
    bare.resize(300, 200);
    bare.show();
    bare.performFindPanelAction(static_cast<int>(Tag::Show));
    ASSERT_TRUE(bare.isFindBarVisible());
    EXPECT_EQ(bare.findBar()->parentWidget(), &bare);
    EXPECT_EQ(bare.findBar()->width(), bare.width());
}

// A pane narrower than the bar's one row, as a window of 1000 pixels with the sidebar and two
// panes gives: the fields keep a usable width and every button its whole title; what does not
// fit moves to another row. Nothing overlaps or runs past the bar.
TEST_F(FindBarTest, InANarrowPaneTheFieldsStayUsableAndTheButtonsWrapWhole)
{
    perform(Tag::Replace);
    ASSERT_TRUE(bar().showsReplace());
    // Twenty average characters in the field's own font, so the limit follows the font size of the
    // platform.
    const int usable = bar().searchField()->fontMetrics().averageCharWidth() * 20;
    std::map<int, int> rowsAtWidth;
    for (const int width : {1000, 500, 400, 300, 190}) {
        content.resize(width, 300);
        ASSERT_TRUE(test::waitUntil([&] { return bar().width() == width; })) << width;
        // Layout requests are posted events; delivering them now keeps the checks below from
        // reading positions that belong to the previous width.
        QApplication::sendPostedEvents();
        SCOPED_TRACE(width);
        EXPECT_GE(bar().searchField()->width(), usable);
        EXPECT_GE(bar().replaceField()->width(), usable);
        QList<QWidget *> shown;
        // Geometry is relative to the parent, so only direct children can be compared with each
        // other and with the bar's rectangle. Hidden ones take no room and are left out.
        for (QWidget *child : bar().findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                shown.append(child);
        }
        std::vector<int> centres;
        for (QWidget *control : shown) {
            EXPECT_TRUE(bar().rect().contains(control->geometry())) << qPrintable(control->metaObject()->className());
            if (auto *button = qobject_cast<QAbstractButton *>(control)) {
                EXPECT_GE(button->width(), button->sizeHint().width()) << qPrintable(button->text());
                EXPECT_GE(button->height(), button->sizeHint().height()) << qPrintable(button->text());
            }
            for (QWidget *other : shown) {
                if (other == control)
                    continue;
                EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                    << qPrintable(control->metaObject()->className()) << " and " << qPrintable(other->metaObject()->className());
            }
            centres.push_back(control->geometry().center().y());
        }
        // The controls of a row are centred on one line; the rows lie well apart.
        std::sort(centres.begin(), centres.end());
        // After sorting, a gap of more than 6 pixels between neighbouring centres starts a new
        // row: centres at 15, 16 and 45 have gaps of 1 and 29 and make two rows.
        int rows = centres.empty() ? 0 : 1;
        for (std::size_t i = 1; i < centres.size(); ++i)
            rows += centres[i] - centres[i - 1] > 6 ? 1 : 0;
        rowsAtWidth[width] = rows;
        // The bar is as high as its rows, and the text below it starts after them.
        EXPECT_GE(bar().height(), bar().heightForWidth(width));
    }
    EXPECT_EQ(rowsAtWidth[1000], 2) << "a wide pane has the search and the replace row";
    // Only an increase is required, because where the controls wrap depends on the font and the
    // style.
    EXPECT_GT(rowsAtWidth[400], rowsAtWidth[1000]);
}

} // namespace
