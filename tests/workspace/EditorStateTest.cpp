// One tab's editor: text, cursor, gutter, insets, colours and spell checking from the settings.
#include "editor/view/EditorContentView.h"
#include "workspace/EditorState.h"
#include "editor/view/EditorTextView.h"
#include "editor/view/LineNumberGutterView.h"
#include "editor/highlight/SyntaxHighlightCoordinator.h"
#include "fakes/FakeHighlightEngine.h"
#include "fakes/FakeSpellChecker.h"
#include "fakes/QStringPrinter.h"
#include "fakes/SpellingMarks.h"
#include "fakes/TabStoreHarness.h"
#include "fakes/SettingsWithFakes.h"
#include "support/TestSupport.h"

#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <cmath>

using namespace quillet;
using namespace quillet::test;

namespace {

class EditorStateTest : public ::testing::Test
{
protected:
    std::unique_ptr<EditorState> make(const QString &content, const QString &language = QStringLiteral("plain"),
                                      qint64 cursor = 0)
    {
        if (!store)
            store = files.makeStore();
        TabData tab = TabStoreHarness::scratchTab(content);
        tab.language = language;
        tab.cursorPosition = cursor;
        return std::make_unique<EditorState>(
            tab, EditorState::Environment{settings.store, *store, files.notifications, engine, files.scheduler, spellChecker});
    }

    TabStoreHarness files;
    SettingsWithFakes settings;
    FakeHighlightEngine engine;
    FakeSpellChecker spellChecker;
    std::unique_ptr<TabStore> store;
};

TEST_F(EditorStateTest, TheCursorIsCutToTheText)
{
    EXPECT_EQ(make(QStringLiteral("hello"), QStringLiteral("plain"), 3)->textView()->selectedRange(), (TextRange{3, 0}));
    EXPECT_EQ(make(QStringLiteral("hello"), QStringLiteral("plain"), 99)->textView()->selectedRange(), (TextRange{5, 0}));
    // Only an edited session file holds a negative offset: it counts as the start.
    EXPECT_EQ(make(QStringLiteral("hello"), QStringLiteral("plain"), -4)->textView()->selectedRange(), (TextRange{0, 0}));
}

TEST_F(EditorStateTest, TheEditorHasTheTabsTextAndLanguage)
{
    const auto state = make(QStringLiteral("a\r\nb"), QStringLiteral("json"));
    EXPECT_EQ(state->textView()->text(), QStringLiteral("a\r\nb"));
    EXPECT_EQ(state->highlightCoordinator()->language(), QStringLiteral("json"));
    EXPECT_EQ(state->textView()->delegate(), state->highlightCoordinator());
    EXPECT_TRUE(state->contentView()->isAncestorOf(state->gutterView()));
    EXPECT_EQ(state->contentView()->focusProxy(), state->textView());
}

struct SpellingCase
{
    const char *name;
    QString language;
    bool setting;
    bool checks;
};

class EditorStateSpelling : public EditorStateTest, public ::testing::WithParamInterface<SpellingCase>
{
};

TEST_P(EditorStateSpelling, OnlyProseIsChecked)
{
    settings.store.setSpellChecking(GetParam().setting);
    spellChecker.misspelled = {QStringLiteral("Teh")};
    const auto state = make(QStringLiteral("Teh text"), GetParam().language);
    EXPECT_EQ(state->isSpellChecking(), GetParam().checks);
    state->contentView()->show();
    files.scheduler.runDue();
    EXPECT_EQ(markedWords(*state->textView()), GetParam().checks ? QStringLiteral("Teh") : QString());
}

INSTANTIATE_TEST_SUITE_P(Languages, EditorStateSpelling,
                         ::testing::Values(SpellingCase{"MarkdownWithTheSetting", QStringLiteral("markdown"), true, true},
                                           SpellingCase{"PlainWithTheSetting", QStringLiteral("plain"), true, true},
                                           SpellingCase{"JsonNever", QStringLiteral("json"), true, false},
                                           SpellingCase{"PlainWithoutTheSetting", QStringLiteral("plain"), false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(EditorStateTest, TheGutterIsOnePixelWideWithoutNumbersAndTheTextMovesAway)
{
    settings.store.setShowLineNumbers(false);
    const auto state = make(QStringLiteral("text"));
    EXPECT_EQ(state->gutterView()->width(), 1);
    EXPECT_EQ(state->textView()->textContainerInset(), QSizeF(12, 12));
}

TEST_F(EditorStateTest, TheGutterIsWideEnoughForTheLineCount)
{
    const auto empty = make(QString());
    const QFont numbers = empty->gutterView()->lineFont();
    EXPECT_EQ(empty->gutterView()->width(), std::ceil(LineNumberGutterView::computeWidth(1, numbers)));
    EXPECT_EQ(LineNumberGutterView::computeWidth(1, numbers), LineNumberGutterView::computeWidth(999, numbers));
    const auto thousand = make(QString(999, u'\n'));
    EXPECT_EQ(thousand->gutterView()->width(), std::ceil(LineNumberGutterView::computeWidth(1000, numbers)));
    EXPECT_GT(thousand->gutterView()->width(), empty->gutterView()->width());
    EXPECT_EQ(thousand->textView()->textContainerInset(), QSizeF(4, 12));
}

TEST_F(EditorStateTest, TheGutterGrowsWhenTheTextGainsADigitOfLines)
{
    const auto state = make(QString(998, u'\n'));
    const QFont numbers = state->gutterView()->lineFont();
    EXPECT_EQ(state->gutterView()->width(), std::ceil(LineNumberGutterView::computeWidth(999, numbers)));
    QTextCursor cursor = state->textView()->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n"));
    EXPECT_EQ(state->gutterView()->width(), std::ceil(LineNumberGutterView::computeWidth(1000, numbers)));
    cursor.deletePreviousChar();
    EXPECT_EQ(state->gutterView()->width(), std::ceil(LineNumberGutterView::computeWidth(999, numbers)));
}

TEST_F(EditorStateTest, ADarkSheetGivesWhiteNumbersOnItsBackground)
{
    engine.colors = {true, QColor(20, 20, 30), QColor(230, 230, 230)};
    const auto state = make(QStringLiteral("text"));
    EXPECT_EQ(state->gutterView()->bgColor(), QColor(20, 20, 30));
    QColor numbers(Qt::white);
    numbers.setAlphaF(0.3f);
    EXPECT_EQ(state->gutterView()->lineColor(), numbers);
    EXPECT_EQ(state->textView()->palette().color(QPalette::Base), QColor(20, 20, 30));
    // The numbers are 0.85 of the editor font.
    EXPECT_EQ(state->gutterView()->lineFont().pixelSize(), std::lround(0.85 * settings.store.editorFont().pixelSize()));
    EXPECT_EQ(state->gutterView()->textFont(), settings.store.editorFont());
}

TEST_F(EditorStateTest, WithoutWordWrapLongLinesRunOn)
{
    settings.store.setWordWrap(false);
    EXPECT_FALSE(make(QString(500, u'x'))->textView()->wrapsLines());
    settings.store.setWordWrap(true);
    EXPECT_TRUE(make(QString(500, u'x'))->textView()->wrapsLines());
}

// Qt takes about a second to lay out a line of megabytes (a minified script, a long log line).
// Opening one lays it out once, at the size it is shown at, and not again for its tab width,
// hanging indents and the sizes the view goes through on the way; a typed key, or a new text
// in its place, lays it out once more. The insertion point stored at its end is in view all the
// same.
TEST_F(EditorStateTest, ALongLineIsLaidOutOnceWhenShownOrReplacedAndOncePerKey)
{
    const QString line = QStringLiteral("var total=values[index]*weight;if(total>limit){report(total)}else ").repeated(3000);
    ASSERT_GT(line.size(), EditorDocumentLayout::kCachedLayoutLength);
    const auto state = make(line, QStringLiteral("plain"), line.size());
    EditorTextView *view = state->textView();
    const EditorDocumentLayout &layout = view->documentLayout();
    EXPECT_EQ(layout.longLayoutPasses(), 0) << "laid out before it was shown";

    QWidget *content = state->contentView();
    content->resize(500, 400);
    content->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(content));
    ASSERT_TRUE(test::waitUntil([&] { return layout.longLayoutPasses() > 0; }));
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(layout.longLayoutPasses(), 1);
    const QTextBlock block = view->document()->firstBlock();
    EXPECT_GT(block.layout()->lineCount(), 100);
    EXPECT_EQ(block.lineCount(), block.layout()->lineCount());
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect().center())) << "the insertion point at the end";

    QTest::keyClick(view, Qt::Key_M);
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(layout.longLayoutPasses(), 2);
    EXPECT_EQ(view->text(), line + u'm');
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect().center()));

    // A text replaced while the tab is shown (a reload) is laid out once more, also when the
    // scroll bar it needs narrows the view; and a short text after it has no scroll bar.
    view->setText(QStringLiteral("short"));
    ASSERT_TRUE(test::waitUntil([&] { return !view->verticalScrollBar()->isVisible(); }));
    view->setText(line + u'r');
    view->setSelectedRange({line.size(), 0});
    ASSERT_TRUE(test::waitUntil([&] { return view->verticalScrollBar()->isVisible() && layout.longLayoutPasses() > 2; }));
    test::processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(layout.longLayoutPasses(), 3);
    EXPECT_EQ(view->text(), line + u'r');
    EXPECT_GT(view->verticalScrollBar()->maximum(), block.lineCount() / 2) << "the scroll range of the lines laid out";
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect().center())) << "the insertion point kept";

    // A text replaced while the tab is hidden is laid out when shown again, in time for the
    // selection made at once to be scrolled to.
    content->hide();
    view->setText(line + line);
    EXPECT_EQ(layout.longLayoutPasses(), 3) << "laid out while hidden";
    content->show();
    view->setSelectedRange({line.size(), 0});
    view->ensureCursorVisible();
    EXPECT_EQ(layout.longLayoutPasses(), 4);
    ASSERT_TRUE(view->document()->firstBlock().layout()->lineForTextPosition(int(line.size())).isValid());
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect().center())) << "the insertion point in the middle";
}

} // namespace
