/*
 * Runs the coordinator against a real EditorTextView, with a fake engine and a scheduler that
 * moves only when a test advances it. A test loads text and a language, advances past the
 * debounce, finds what was asked for in engine.requests, then answers with deliver or giveUp and
 * reads the colours back from the block layouts. Plain text skips the scheduler and the engine, so
 * its colours can be read straight after loading. The last test uses the real HighlightJS on a
 * serial queue and has to wait for the styling signal instead.
 */
#include "editor/highlight/SyntaxHighlightCoordinator.h"

#include "editor/highlight/HighlightJSEngine.h"
#include "editor/view/EditorTextView.h"
#include "editor/view/TextDecorations.h"
#include "fakes/FakeHighlightEngine.h"
#include "fakes/QStringPrinter.h"
#include "fakes/SettingsWithFakes.h"
#include "platform/scheduling/ManualScheduler.h"
#include "platform/scheduling/SerialQueue.h"
#include "support/TestSupport.h"
#include "text/HighlightJS.h"

#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

const QColor kRed(200, 0, 0);
const QColor kBlue(0, 0, 200);

class SyntaxHighlightCoordinatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Pinned before the coordinator exists, because the first test expects the light theme to
        // be loaded without calling updateTheme. The accent colours expected below are the light
        // ones too, whatever the desktop prefers.
        settings.store.setAppearanceOverride(QStringLiteral("light"));
        coordinator = std::make_unique<SyntaxHighlightCoordinator>(
            SyntaxHighlightCoordinator::Dependencies{settings.store, engine, scheduler});
        // The link goes both ways: the coordinator gets the view it styles, and the view gets the
        // coordinator as its delegate.
        coordinator->setTextView(&view);
        view.setDelegate(coordinator.get());
        // Counts the callbacks as well as keeping the text, so that a test can show that styling
        // alone does not report a text change.
        view.onTextChange = [this](const QString &text) {
            ++textChanges;
            lastText = text;
        };
        view.resize(400, 300);
        view.show();
    }

    // For a code language this only starts the debounce: no request reaches the engine until the
    // scheduler is advanced by 0.05 seconds. For "plain" the colours are there on return.
    void load(const QString &text, const QString &language)
    {
        view.setText(text);
        coordinator->setLanguage(language);
        coordinator->rehighlightIfNeeded();
    }

    // The colours laid on the document, as (position, length, colour) per span.
    QList<std::tuple<int, int, QColor>> colours() const
    {
        QList<std::tuple<int, int, QColor>> result;
        for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
            // Styling lives in the layout's format ranges, not in the character formats of the
            // document, so this is where it must be read. A range starts relative to its block,
            // hence the added block position: in "let a = 1\n- b" the second block is at 10, so a
            // range starting at 0 there is reported at 10.
            for (const auto &range : block.layout()->formats()) {
                // Ranges that set no foreground are left out, so the list holds text colours
                // alone.
                if (range.format.hasProperty(QTextFormat::ForegroundBrush))
                    result.append({block.position() + range.start, range.length, range.format.foreground().color()});
            }
        }
        return result;
    }

    bool hasColour(const QColor &colour) const
    {
        const auto all = colours();
        return std::any_of(all.cbegin(), all.cend(), [&](const auto &c) { return std::get<2>(c) == colour; });
    }

    test::SettingsWithFakes settings;
    test::FakeHighlightEngine engine;
    ManualScheduler scheduler;
    EditorTextView view{settings.store, settings.notifications};
    // Declared after the settings, engine, scheduler and view it refers to, so it is destroyed
    // before them.
    std::unique_ptr<SyntaxHighlightCoordinator> coordinator;
    int textChanges = 0;
    QString lastText;
};

} // namespace

TEST_F(SyntaxHighlightCoordinatorTest, LoadsTheThemeOfTheSettingAndTakesItsDarkness)
{
    // Must be an ASSERT, because last() may not be called on an empty list.
    ASSERT_FALSE(engine.loadedThemes.isEmpty());
    EXPECT_EQ(engine.loadedThemes.last(), QStringLiteral("quillet-light.min"));
    EXPECT_FALSE(coordinator->themeIsDark()); // white background

    // The appearance override is still light, so a dark result can come only from the near-black
    // background reported here.
    engine.colors = {true, QColor(10, 10, 20), QColor(220, 220, 220)};
    settings.store.setSyntaxTheme(QStringLiteral("vs"));
    coordinator->updateTheme();
    EXPECT_EQ(engine.loadedThemes.last(), QStringLiteral("vs.min"));
    EXPECT_TRUE(coordinator->themeIsDark());
    EXPECT_EQ(coordinator->theme().foreground, QColor(220, 220, 220));
    EXPECT_EQ(coordinator->themeBackgroundColor(), QColor(10, 10, 20));
}

TEST_F(SyntaxHighlightCoordinatorTest, ABackgroundWithoutColourKeepsTheResolvedDarkness)
{
    settings.store.setAppearanceOverride(QStringLiteral("dark"));
    // With no background colour to judge by, the darkness has to come from the appearance setting,
    // which is now dark.
    engine.colors = {false, QColor(), QColor(1, 2, 3)};
    coordinator->updateTheme();
    EXPECT_TRUE(coordinator->themeIsDark());
    EXPECT_EQ(engine.loadedThemes.last(), QStringLiteral("quillet-dark.min"));
}

TEST_F(SyntaxHighlightCoordinatorTest, PlainTextIsStyledAtOnceWithoutTheEngine)
{
    load(QStringLiteral("- [ ] task\n- item"), QStringLiteral("plain"));
    EXPECT_TRUE(hasColour(EditorTheme::checkboxColor(false)));
    EXPECT_TRUE(hasColour(EditorTheme::listMarkerColor(false)));
    QTest::keyClicks(&view, QStringLiteral("x"));
    // Twenty times the debounce, so a request that was merely delayed would have shown up by now.
    scheduler.advance(Seconds(1));
    EXPECT_TRUE(engine.requests.isEmpty());
}

TEST_F(SyntaxHighlightCoordinatorTest, CodeIsColouredByTheEngineAfterTheDebounce)
{
    // The second line would get a list marker colour in prose, which is what the last check of
    // this test relies on.
    load(QStringLiteral("let a = 1\n- b"), QStringLiteral("objective-c"));
    scheduler.advance(Seconds(0.04));
    EXPECT_TRUE(engine.requests.isEmpty());
    // Completes 0.04 + 0.01 = 0.05 seconds, the whole debounce.
    scheduler.advance(Seconds(0.01));
    ASSERT_EQ(engine.requests.size(), 1);
    // The engine gets its own name for the language, not the identifier given to setLanguage.
    EXPECT_EQ(engine.requests[0].language, QStringLiteral("objectivec"));

    engine.deliver(0, kRed, 0, 3);
    EXPECT_EQ(colours(), (QList<std::tuple<int, int, QColor>>{{0, 3, kRed}}));
    EXPECT_FALSE(hasColour(EditorTheme::listMarkerColor(false))) << "code gets no list decorations";
}

TEST_F(SyntaxHighlightCoordinatorTest, TypingFastAppliesOnlyTheNewestRequest)
{
    load(QStringLiteral("ab"), QStringLiteral("json"));
    scheduler.advance(Seconds(0.05));
    ASSERT_EQ(engine.requests.size(), 1); // running on the queue
    QTest::keyClicks(&view, QStringLiteral("c"));
    scheduler.advance(Seconds(0.02));
    // The "c" typed at 0.05 would be due at 0.10, but this key comes at 0.07 and moves the
    // deadline to 0.12, so only one more request goes out.
    QTest::keyClicks(&view, QStringLiteral("d"));
    scheduler.advance(Seconds(0.05));
    ASSERT_EQ(engine.requests.size(), 2) << "the request in between was cancelled before it started";
    // The cursor is at the start after loading, so the typed keys land before "ab".
    EXPECT_EQ(engine.requests[1].code, QStringLiteral("cdab"));

    engine.deliver(0, kBlue, 0, 1);
    EXPECT_FALSE(hasColour(kBlue)) << "an older generation is dropped";
    // Answers arrive in the order of the requests here, yet only the second belongs to the current
    // text.
    engine.deliver(1, kRed, 0, 2);
    EXPECT_TRUE(hasColour(kRed));
}

TEST_F(SyntaxHighlightCoordinatorTest, SwitchingToPlainDropsTheResultOfARequestInFlight)
{
    load(QStringLiteral("int x;"), QStringLiteral("cpp"));
    scheduler.advance(Seconds(0.05));
    ASSERT_EQ(engine.requests.size(), 1);

    // Returns true because the language really changes, from cpp to plain.
    EXPECT_TRUE(coordinator->setLanguage(QStringLiteral("plain")));
    coordinator->rehighlightIfNeeded();
    engine.deliver(0, kRed, 0, 3);
    EXPECT_FALSE(hasColour(kRed));
}

TEST_F(SyntaxHighlightCoordinatorTest, AResultForAnOlderTextIsDropped)
{
    load(QStringLiteral("abc"), QStringLiteral("json"));
    scheduler.advance(Seconds(0.05));
    // As long as "abc", so the range 0 to 3 would still fit: a check of the length alone would let
    // the old result through.
    view.setText(QStringLiteral("xyz")); // replaced by the program: no new request
    engine.deliver(0, kRed, 0, 3);
    EXPECT_FALSE(hasColour(kRed));
}

TEST_F(SyntaxHighlightCoordinatorTest, StylingNeverReachesTheUndoHistoryOrTheTextCallback)
{
    load(QStringLiteral("- [x] done ==mark== http://example.org"), QStringLiteral("plain"));
    QTest::keyClicks(&view, QStringLiteral("a"));
    // Taken after the key press, so that the undo below is the only change left to count.
    const int changes = textChanges;
    view.document()->undo();
    EXPECT_FALSE(view.document()->isUndoAvailable()) << "one typed character, one undo step";
    EXPECT_EQ(view.text(), QStringLiteral("- [x] done ==mark== http://example.org"));
    EXPECT_EQ(textChanges, changes + 1) << "the undo itself, no styling";

    coordinator->setLanguage(QStringLiteral("json"));
    coordinator->rehighlightIfNeeded();
    scheduler.advance(Seconds(0.05));
    // Addresses the newest request by the size of the list, so the test does not depend on how
    // many came before.
    engine.deliver(engine.requests.size() - 1, kRed, 0, 5);
    EXPECT_TRUE(hasColour(kRed));
    // The single typed character is already undone, so an undo step here could come only from the
    // styling.
    EXPECT_FALSE(view.document()->isUndoAvailable());
    EXPECT_FALSE(view.document()->isModified());
    EXPECT_EQ(textChanges, changes + 1);
}

TEST_F(SyntaxHighlightCoordinatorTest, TextsOverTheLimitAreNotStyledUntilTheyShrink)
{
    // Lines of 100 characters up to exactly the limit.
    QString text = QStringLiteral("- ");
    // Adds one unit per pass and therefore stops exactly at the limit. Breaks fall at indexes 99,
    // 199 and so on, and only the first line starts with a list marker.
    while (text.size() < SyntaxHighlightCoordinator::kMaxStyledLength)
        text += (text.size() % 100 == 99) ? u'\n' : u'a';
    ASSERT_EQ(text.size(), SyntaxHighlightCoordinator::kMaxStyledLength);
    load(text, QStringLiteral("plain"));
    EXPECT_TRUE(hasColour(EditorTheme::listMarkerColor(false))) << "exactly at the limit";

    // Typing at the end leaves the marker on the first line alone, and the Backspace below then
    // removes just this one character.
    view.moveCursor(QTextCursor::End);
    QTest::keyClicks(&view, QStringLiteral("b"));
    // An over-long text keeps the formats it had; clear them to see that none come back.
    view.documentLayout().setFormatSpans({});
    coordinator->rehighlightIfNeeded();
    EXPECT_FALSE(hasColour(EditorTheme::listMarkerColor(false))) << "one over the limit";

    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_TRUE(hasColour(EditorTheme::listMarkerColor(false))) << "back at the limit";
}

// A highlight given up at the engine's time limit runs on for minutes on a core of its own: a
// second one for the same text would take a second core. Neither a request waiting behind it
// nor one for a later key, a theme or a restyle reaches the engine until the text is shorter
// than the text given up on or the language changes. Meanwhile the tab is uncoloured, with its
// decorations.
TEST_F(SyntaxHighlightCoordinatorTest, AHighlightGivenUpIsNotTriedAgainUntilTheTextIsShorterOrTheLanguageChanges)
{
    // Six characters long: the length that later texts are measured against once this request is
    // given up.
    load(QStringLiteral("- [[[["), QStringLiteral("markdown"));
    scheduler.advance(Seconds(0.05));
    ASSERT_EQ(engine.requests.size(), 1);
    view.moveCursor(QTextCursor::End);
    QTest::keyClicks(&view, QStringLiteral("x"));
    scheduler.advance(Seconds(0.05));
    ASSERT_EQ(engine.requests.size(), 2); // waiting in the queue behind the first

    engine.giveUp(0);
    EXPECT_TRUE(engine.requests[1].isWithdrawn()) << "the request waiting behind it would take as long";
    EXPECT_TRUE(hasColour(EditorTheme::listMarkerColor(false))) << "decorations, at once";
    EXPECT_FALSE(hasColour(kRed));

    // The text is 8 characters long after this key, then 7 and 6 after the two Backspaces, so it
    // is never shorter than the 6 given up on.
    QTest::keyClicks(&view, QStringLiteral("x"));
    coordinator->updateTheme();
    coordinator->highlight();
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Backspace); // as long as the text given up on
    scheduler.advance(Seconds(1));
    EXPECT_EQ(engine.requests.size(), 2) << "as long as the text given up on, or longer";
    EXPECT_TRUE(hasColour(EditorTheme::listMarkerColor(false)));

    // Leaves "- [[[", 5 characters, the first text below the limit of 6.
    QTest::keyClick(&view, Qt::Key_Backspace);
    scheduler.advance(Seconds(0.05));
    ASSERT_EQ(engine.requests.size(), 3) << "shorter";
    EXPECT_EQ(engine.requests.last().code, QStringLiteral("- [[["));
    engine.deliver(engine.requests.size() - 1, kRed, 0, 1);
    EXPECT_TRUE(hasColour(kRed));


    // The text is 6 characters long again, a length refused above, and still gets a request: the
    // shorter text has lifted the block.
    QTest::keyClicks(&view, QStringLiteral("x"));
    scheduler.advance(Seconds(0.05));
    ASSERT_EQ(engine.requests.size(), 4);
    engine.giveUp(engine.requests.size() - 1);
    // Now 7 characters against the 6 just given up on, so the block is in force again.
    QTest::keyClicks(&view, QStringLiteral("x"));
    scheduler.advance(Seconds(1));
    EXPECT_EQ(engine.requests.size(), 4);
    coordinator->setLanguage(QStringLiteral("plain"));
    coordinator->rehighlightIfNeeded();
    // The text is still the longer one and the language is markdown as before, so only the detour
    // through plain can explain the fifth request.
    coordinator->setLanguage(QStringLiteral("markdown"));
    coordinator->rehighlightIfNeeded();
    scheduler.advance(Seconds(0.05));
    EXPECT_EQ(engine.requests.size(), 5) << "another language since";
}

TEST_F(SyntaxHighlightCoordinatorTest, TheTextChangeCallbackGetsTheOriginalText)
{
    load(QStringLiteral("a\r\nb"), QStringLiteral("plain"));
    view.moveCursor(QTextCursor::End);
    QTest::keyClick(&view, Qt::Key_Return);
    // The document holds each break as one character, but the callback gets "\r\n" for the old
    // break and for the new one.
    EXPECT_EQ(lastText, QStringLiteral("a\r\nb\r\n"));
}

TEST_F(SyntaxHighlightCoordinatorTest, WrapIndentFollowsListsInProseOnly)
{
    QFont font = view.font();
    font.setPixelSize(14);
    coordinator->setFont(font);
    load(QStringLiteral("  - [ ] item\n\tcode"), QStringLiteral("markdown"));
    scheduler.advance(Seconds(0.05));
    engine.deliver(0, kRed, 0, 1);
    // Uses fractional metrics, since rounded widths would not match the indents compared below.
    const double space = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '));
    const QTextBlock item = view.document()->firstBlock();
    // Two leading spaces plus the six characters of "- [ ] " make 8 columns, so wrapped lines
    // start under "item".
    EXPECT_DOUBLE_EQ(view.documentLayout().hangingIndent(item), 8 * space);
    // A leading tab counts as 4 columns.
    EXPECT_DOUBLE_EQ(view.documentLayout().hangingIndent(item.next()), 4 * space);
    EXPECT_DOUBLE_EQ(view.documentLayout().wrapIndentStyle().extraLineSpacing, 0.0);

    coordinator->setLanguage(QStringLiteral("json"));
    coordinator->rehighlightIfNeeded();
    scheduler.advance(Seconds(0.05));
    engine.deliver(1, kRed, 0, 1);
    // Outside prose the list marker does not count, which leaves the two leading spaces.
    EXPECT_DOUBLE_EQ(view.documentLayout().hangingIndent(item), 2 * space);
}

TEST_F(SyntaxHighlightCoordinatorTest, LineAndLetterSpacingApplyOnlyWhenSet)
{
    load(QStringLiteral("abc"), QStringLiteral("plain"));
    EXPECT_EQ(view.font().letterSpacing(), 0.0);
    settings.store.setLineSpacing(1.5);
    settings.store.setLetterSpacing(2);
    // Neither the text nor the language has changed, so the new spacing is applied through
    // highlight() directly.
    coordinator->highlight();
    EXPECT_GT(view.documentLayout().wrapIndentStyle().extraLineSpacing, 0.0);
    EXPECT_EQ(view.font().letterSpacing(), 2.0);
    // Absolute spacing is in pixels; as a percentage, 2 would squeeze the letters together.
    EXPECT_EQ(view.font().letterSpacingType(), QFont::AbsoluteSpacing);
}

// highlight.js takes a Markdown heading only at the very start of a line: a file that begins with
// a byte-order mark has its first line coloured as it is without the mark.
TEST(SyntaxHighlightCoordinatorWithHighlightJS, AByteOrderMarkLeavesTheFirstLineColouredAsWithoutIt)
{
    test::SettingsWithFakes settings;
    HighlightJS highlighter;
    SerialQueue queue(QStringLiteral("test.highlight"));
    HighlightJSEngine engine(highlighter, queue);
    ManualScheduler scheduler;
    // The colours of the first line, as (start, length, colour) in the line.
    const auto firstLineColours = [&](const QString &text) {
        // Each call builds a new view and coordinator, so no colours carry over from one text to
        // the next.
        EditorTextView view{settings.store, settings.notifications};
        SyntaxHighlightCoordinator coordinator({settings.store, engine, scheduler});
        coordinator.setTextView(&view);
        view.setDelegate(&coordinator);
        bool styled = false;
        // Connected before the text is set so that no signal is missed. With the coordinator as
        // context, the connection ends with it, before the flag goes out of scope.
        QObject::connect(&coordinator, &SyntaxHighlightCoordinator::stylingApplied, &coordinator, [&] { styled = true; });
        view.setText(text);
        coordinator.setLanguage(QStringLiteral("markdown"));
        coordinator.rehighlightIfNeeded();
        scheduler.advance(Seconds(SyntaxHighlightCoordinator::kDebounceSeconds));
        // The engine works on a real queue, which the manual scheduler cannot drive, so the result
        // has to be waited for. ASSERT is not possible in a lambda that returns a value.
        EXPECT_TRUE(test::waitUntil([&] { return styled; }));
        QList<std::tuple<int, int, QColor>> colours;
        for (const auto &range : view.document()->firstBlock().layout()->formats()) {
            if (range.format.hasProperty(QTextFormat::ForegroundBrush))
                colours.append({range.start, range.length, range.format.foreground().color()});
        }
        return colours;
    };
    const auto withoutMark = firstLineColours(QStringLiteral("# Title\n\nSome text.\n"));
    // Without this, two uncoloured lines would compare equal and the test would pass for nothing.
    ASSERT_FALSE(withoutMark.isEmpty()) << "the heading is coloured";
    EXPECT_EQ(firstLineColours(QStringLiteral("\ufeff# Title\n\nSome text.\n")), withoutMark);
}
