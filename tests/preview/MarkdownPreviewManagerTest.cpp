// Which tabs preview, with their pages and base folders.
#include "editor/theme/EditorTheme.h"
#include "editor/theme/SymbolIcons.h"
#include "fakes/FakeMarkdownPreview.h"
#include "fakes/QStringPrinter.h"
#include "platform/scheduling/ManualScheduler.h"
#include "preview/MarkdownPreviewManager.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Checks which tabs show a Markdown preview, which page and base folder are kept for each, and
// when callers are told that a render ended. The fake renderer marks its pages with a prefix
// before the text, so a cached page shows which render it came from. By default it answers at
// once; with defers set, renders wait in its pending list until a test finishes or gives them up,
// which lets the later tests choose the order of arrival. One more test checks that the editor's
// symbols have desktop icons.
class MarkdownPreviewManagerTest : public ::testing::Test
{
protected:
    FakeMarkdownRenderer renderer;
    // Built from the renderer, which therefore has to be declared before it.
    MarkdownPreviewManager manager{renderer};
    const KitTabID tab = KitTabID::create();
    const EditorTheme &theme = EditorTheme::light();
};

TEST_F(MarkdownPreviewManagerTest, OnlyMarkdownOpensAPreview)
{
    // The return value is whether the tab previews after the call, so false here means that
    // nothing was opened. A tab without a language is refused just like one with another language,
    // even if its text looks like Markdown.
    EXPECT_FALSE(manager.togglePreview(tab, QStringLiteral("json"), QStringLiteral("{}"), std::nullopt, theme));
    EXPECT_FALSE(manager.togglePreview(tab, std::nullopt, QStringLiteral("# x"), std::nullopt, theme));
    EXPECT_FALSE(manager.isPreviewing(tab));

    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/u/notes/today.md"));
    EXPECT_TRUE(manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("# x"), file, theme));
    EXPECT_EQ(manager.cachedHTML(tab), QStringLiteral("<page># x"));
    // The base is the file's folder with a closing slash: today.md in /home/u/notes gives
    // /home/u/notes/. Without the slash, relative links would resolve against /home/u/ instead.
    EXPECT_EQ(manager.cachedBaseURL(tab), QUrl::fromLocalFile(QStringLiteral("/home/u/notes/")));

    // The same call on a previewing tab closes the preview, and drops both the page and the
    // folder.
    EXPECT_FALSE(manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("# x"), file, theme));
    EXPECT_FALSE(manager.isPreviewing(tab));
    EXPECT_EQ(manager.cachedHTML(tab), std::nullopt);
    EXPECT_EQ(manager.cachedBaseURL(tab), std::nullopt);
}

TEST_F(MarkdownPreviewManagerTest, LeavingMarkdownClosesThePreviewButKeepsTheFolder)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a.md"));
    manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("# x"), file, theme);
    // True is returned only when the change closed a preview, so staying in Markdown gives false,
    // and so does the second change to css below, when no preview is left to close.
    EXPECT_FALSE(manager.languageDidChange(tab, QStringLiteral("markdown")));
    EXPECT_TRUE(manager.languageDidChange(tab, QStringLiteral("css")));
    EXPECT_FALSE(manager.isPreviewing(tab));
    EXPECT_EQ(manager.cachedHTML(tab), std::nullopt);
    // Unlike closing by togglePreview, a change of language leaves the folder in place.
    EXPECT_TRUE(manager.cachedBaseURL(tab).has_value());
    EXPECT_FALSE(manager.languageDidChange(tab, QStringLiteral("css")));
}

TEST_F(MarkdownPreviewManagerTest, RerenderingAllTouchesOnlyPreviewingTabsAndReportsOnce)
{
    const KitTabID other = KitTabID::create();
    manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("old"), std::nullopt, theme);
    int completions = 0;
    // No tab in this list is previewing, so nothing is rendered and the completion is not called
    // at all, not even to report an empty run.
    manager.rerenderAll({{other, QStringLiteral("other"), std::nullopt}}, theme, [&] { ++completions; });
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(manager.cachedHTML(other), std::nullopt);
    manager.rerenderAll({{other, QStringLiteral("other"), std::nullopt}, {tab, QStringLiteral("new"), std::nullopt}}, theme,
                        [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(manager.cachedHTML(tab), QStringLiteral("<page>new"));
}

TEST_F(MarkdownPreviewManagerTest, ForgettingATabCancelsItsPendingRender)
{
    // Time moves only by advance, so the 0.3 second delays pass without any real waiting.
    ManualScheduler scheduler;
    int renders = 0;
    manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("x"), std::nullopt, theme);
    manager.setDebounceWork(tab, scheduler.after(Seconds(0.3), [&] { ++renders; }));
    // A newer render replaces the pending one.
    manager.setDebounceWork(tab, scheduler.after(Seconds(0.3), [&] { renders += 10; }));
    scheduler.advance(Seconds(1));
    EXPECT_EQ(renders, 10);
    manager.setDebounceWork(tab, scheduler.after(Seconds(0.3), [&] { ++renders; }));
    // Forgetting the tab has to cancel the job as well, or it would run later for a tab that no
    // longer exists; the sum would then be 11.
    manager.forgetTab(tab);
    scheduler.advance(Seconds(1));
    EXPECT_EQ(renders, 10);
    EXPECT_FALSE(manager.isPreviewing(tab));
}

TEST(SymbolIcons, EverySymbolTheEditorNamesHasDesktopIcons)
{
    // The names are written out by hand, so a new symbol is checked only once it is added here.
    for (const char *symbol : {"doc.on.doc", "folder", "pin", "pin.slash", "doc.text", "textformat", "character",
                               "character.textbox", "text.quote", "paragraphsign", "clock", "line.3.horizontal",
                               "internaldrive", "clipboardIcon"}) {
        EXPECT_FALSE(SymbolIcons::themeNames(QString::fromLatin1(symbol)).isEmpty()) << symbol;
    }
}

} // namespace

namespace {

TEST(MarkdownPreviewManagerLater, OnlyTheLatestRenderOfAPreviewingTabIsKept)
{
    struct Case
    {
        const char *name;
        QList<qsizetype> finishOrder; // indexes into the renders still pending, in the order they end
        bool closeFirst;
        std::optional<QString> kept;
    };
    // Each finish takes a render out of the list, so later indexes shift. With opening, first and
    // second pending, {1, 1, 0} ends first, then second, which has moved to index 1, and then
    // opening. In the three open cases the page of "second" must win, however late the others
    // come.
    const Case cases[] = {
        {"in order", {0, 0, 0}, false, QStringLiteral("<page>second")},
        {"the older ones last", {2, 1, 0}, false, QStringLiteral("<page>second")},
        {"the opening one last", {1, 1, 0}, false, QStringLiteral("<page>second")},
        {"closed meanwhile", {0, 0, 0}, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMarkdownRenderer renderer;
        renderer.defers = true;
        MarkdownPreviewManager manager(renderer);
        const KitTabID tab = KitTabID::create();
        int completions = 0;
        // Turning the preview on does not wait for its page.
        ASSERT_TRUE(manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("opening"), std::nullopt,
                                          EditorTheme::light(), [&] { ++completions; }));
        EXPECT_TRUE(manager.isPreviewing(tab));
        EXPECT_EQ(manager.cachedHTML(tab), std::nullopt);
        for (const QString &text : {QStringLiteral("first"), QStringLiteral("second")})
            manager.render(tab, text, std::nullopt, EditorTheme::light(), [&] { ++completions; });
        EXPECT_EQ(manager.cachedHTML(tab), std::nullopt);
        // Closes the preview while all three renders are still pending, so none of their pages may
        // be stored.
        if (c.closeFirst)
            manager.togglePreview(tab, QStringLiteral("markdown"), QString(), std::nullopt, EditorTheme::light());

        for (qsizetype index : c.finishOrder)
            renderer.finish(index);
        EXPECT_EQ(manager.cachedHTML(tab), c.kept);
        // Each of the three calls reports its end, also when its page was outdated or the preview
        // closed; a caller waiting for the report is not left hanging.
        EXPECT_EQ(completions, 3);
        EXPECT_EQ(renderer.blockingRenders, 0);
    }
}

TEST(MarkdownPreviewManagerLater, RerenderingAllReportsOnceWhenTheLastPageCame)
{
    FakeMarkdownRenderer renderer;
    renderer.defers = true;
    MarkdownPreviewManager manager(renderer);
    const KitTabID a = KitTabID::create();
    const KitTabID b = KitTabID::create();
    for (const KitTabID tab : {a, b})
        manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("old"), std::nullopt, EditorTheme::light());
    renderer.finishAll();

    int completions = 0;
    manager.rerenderAll({{a, QStringLiteral("new a"), std::nullopt}, {b, QStringLiteral("new b"), std::nullopt}},
                        EditorTheme::dark(), [&] { ++completions; });
    // Both renders are handed over at once, without waiting for one to end before the next starts.
    ASSERT_EQ(renderer.pending.size(), 2);
    // Tab b ends first. Its page is stored on arrival while tab a keeps its old one, and only the
    // report waits for both.
    renderer.finish(1);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(manager.cachedHTML(a), QStringLiteral("<page>old"));
    EXPECT_EQ(manager.cachedHTML(b), QStringLiteral("<page>new b"));
    renderer.finish(0);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(manager.cachedHTML(a), QStringLiteral("<page>new a"));
    EXPECT_EQ(renderer.blockingRenders, 0);
}

// A conversion given up at the renderer's time limit runs on for minutes on a core of its own:
// neither a render waiting behind it nor one for a later change reaches the renderer until the
// text is shorter than the text given up on, or the tab left Markdown; the preview keeps the
// page that says the conversion took too long, also when it is closed and opened again.
TEST(MarkdownPreviewManagerLater, AConversionGivenUpIsNotTriedAgainUntilTheTextIsShorter)
{
    FakeMarkdownRenderer renderer;
    renderer.defers = true;
    MarkdownPreviewManager manager(renderer);
    const KitTabID tab = KitTabID::create();
    const QString markdown = QStringLiteral("markdown");
    int completions = 0;
    const auto render = [&](const QString &text) {
        manager.render(tab, text, std::nullopt, EditorTheme::light(), [&] { ++completions; });
    };
    ASSERT_TRUE(manager.togglePreview(tab, markdown, QStringLiteral("[[[["), std::nullopt, EditorTheme::light(),
                                      [&] { ++completions; }));
    render(QStringLiteral("[[[[x"));
    ASSERT_EQ(renderer.pending.size(), 2); // the second waits behind the first

    // From here on the length given up on is 4, the measure for every text that follows until a
    // shorter one is rendered.
    renderer.giveUp(0);
    ASSERT_EQ(renderer.pending.size(), 1);
    EXPECT_TRUE(renderer.pending[0].isWithdrawn()) << "the render waiting behind it would take as long";
    EXPECT_EQ(manager.cachedHTML(tab), QStringLiteral("<given up>[[[["));
    // Ends the withdrawn render, whose callback counts although its page is not wanted.
    renderer.finishAll();
    // Lengths 6 and 4, and 5 for the reopening below: none is under 4, so none may reach the
    // renderer. Equal length counts as too long.
    render(QStringLiteral("[[[[xy"));
    render(QStringLiteral("[[[["));
    manager.togglePreview(tab, markdown, QString(), std::nullopt, EditorTheme::light());
    ASSERT_TRUE(manager.togglePreview(tab, markdown, QStringLiteral("[[[[x"), std::nullopt, EditorTheme::light(),
                                      [&] { ++completions; }));
    EXPECT_TRUE(renderer.pending.isEmpty()) << "as long as the text given up on, or longer";
    EXPECT_EQ(manager.cachedHTML(tab), QStringLiteral("<given up>[[[["));
    // One each for the opening render, the withdrawn one, the two refused ones and the reopening;
    // the call that closes the preview passes no completion.
    EXPECT_EQ(completions, 5);

    render(QStringLiteral("[[["));
    ASSERT_EQ(renderer.pending.size(), 1) << "shorter";
    renderer.finish(0);
    EXPECT_EQ(manager.cachedHTML(tab), QStringLiteral("<page>[[["));

    // This text was refused above, but the shorter one rendered since then has cleared the mark,
    // so it is pending again and can be given up a second time.
    render(QStringLiteral("[[[["));
    renderer.giveUp(0);
    manager.languageDidChange(tab, QStringLiteral("plain"));
    // Leaving Markdown closed the preview and cleared the mark, so this call opens it anew and a
    // text of 5 characters gets through, although 4 were given up on just before.
    manager.togglePreview(tab, markdown, QStringLiteral("[[[[x"), std::nullopt, EditorTheme::light());
    EXPECT_EQ(renderer.pending.size(), 1) << "out of Markdown and back";
}

TEST(MarkdownPreviewManagerLater, APageForAManagerThatIsGoneIsDropped)
{
    // Declared outside the block so that it outlives the manager and still holds the two renders
    // afterwards.
    FakeMarkdownRenderer renderer;
    renderer.defers = true;
    int completions = 0;
    {
        MarkdownPreviewManager manager(renderer);
        const KitTabID tab = KitTabID::create();
        manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("x"), std::nullopt, EditorTheme::light(),
                              [&] { ++completions; });
        manager.render(tab, QStringLiteral("y"), std::nullopt, EditorTheme::light(), [&] { ++completions; });
    }
    // The answers now come for a manager that no longer exists: they must not touch its tabs, yet
    // both completions still run.
    renderer.finishAll();
    EXPECT_EQ(completions, 2);
}

} // namespace
