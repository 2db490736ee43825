// Which tabs preview, with their pages and base folders.
#include "editor/EditorTheme.h"
#include "editor/MarkdownPreviewManager.h"
#include "editor/SymbolIcons.h"
#include "fakes/FakeMarkdownPreview.h"
#include "fakes/QStringPrinter.h"
#include "platform/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::test;

namespace {

// Checks which tabs hold a rendered Markdown page and a base folder as previews are toggled, the
// language changes, tabs are rendered again or a tab is forgotten. The tests on this fixture get
// their pages at once from a fake renderer and drive delayed work with a manual clock. The later
// ones use a renderer that holds each finished page back, so that a test decides in which order
// renders end and what happens to the tab or the manager before they do.
class MarkdownPreviewManagerTest : public ::testing::Test
{
protected:
    FakeMarkdownRenderer renderer;
    MarkdownPreviewManager manager{renderer};
    const KitTabID tab = KitTabID::create();
    const EditorTheme &theme = EditorTheme::light();
};

// togglePreview returns whether the tab previews afterwards, so false stands both for a refused
// language and for a preview just closed.
TEST_F(MarkdownPreviewManagerTest, OnlyMarkdownOpensAPreview)
{
    EXPECT_FALSE(manager.togglePreview(tab, QStringLiteral("json"), QStringLiteral("{}"), std::nullopt, theme));
    EXPECT_FALSE(manager.togglePreview(tab, std::nullopt, QStringLiteral("# x"), std::nullopt, theme));
    EXPECT_FALSE(manager.isPreviewing(tab));

    // The base is the file's folder with its closing slash: /home/u/notes/today.md gives
    // /home/u/notes/. Without the slash, relative links would resolve against /home/u/ instead.
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/home/u/notes/today.md"));
    EXPECT_TRUE(manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("# x"), file, theme));
    EXPECT_EQ(manager.cachedHTML(tab), QStringLiteral("<page># x"));
    EXPECT_EQ(manager.cachedBaseURL(tab), QUrl::fromLocalFile(QStringLiteral("/home/u/notes/")));

    // The same call a second time closes the preview, and here the folder goes along with the
    // page.
    EXPECT_FALSE(manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("# x"), file, theme));
    EXPECT_FALSE(manager.isPreviewing(tab));
    EXPECT_EQ(manager.cachedHTML(tab), std::nullopt);
    EXPECT_EQ(manager.cachedBaseURL(tab), std::nullopt);
}

TEST_F(MarkdownPreviewManagerTest, LeavingMarkdownClosesThePreviewButKeepsTheFolder)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/a.md"));
    manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("# x"), file, theme);
    // The result tells whether this change closed a preview: staying in Markdown does not, moving
    // to CSS does, and a second CSS change finds nothing left to close.
    EXPECT_FALSE(manager.languageDidChange(tab, QStringLiteral("markdown")));
    EXPECT_TRUE(manager.languageDidChange(tab, QStringLiteral("css")));
    EXPECT_FALSE(manager.isPreviewing(tab));
    EXPECT_EQ(manager.cachedHTML(tab), std::nullopt);
    // Unlike closing by toggle, a change of language drops the page but leaves the folder cached.
    EXPECT_TRUE(manager.cachedBaseURL(tab).has_value());
    EXPECT_FALSE(manager.languageDidChange(tab, QStringLiteral("css")));
}

TEST_F(MarkdownPreviewManagerTest, RerenderingAllTouchesOnlyPreviewingTabsAndReportsOnce)
{
    const KitTabID other = KitTabID::create();
    manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("old"), std::nullopt, theme);
    int completions = 0;
    // No tab in this list previews, so nothing is rendered and the completion does not run at all.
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
    ManualScheduler scheduler;
    int renders = 0;
    manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("x"), std::nullopt, theme);
    // The two pieces of work add different amounts, so the total tells which ran: 10 means only
    // the second, 11 would mean that the replaced one ran too.
    manager.setDebounceWork(tab, scheduler.after(Seconds(0.3), [&] { ++renders; }));
    // A newer render replaces the pending one.
    manager.setDebounceWork(tab, scheduler.after(Seconds(0.3), [&] { renders += 10; }));
    scheduler.advance(Seconds(1));
    EXPECT_EQ(renders, 10);
    // Still pending when the tab is forgotten; had it survived, the count would reach 11.
    manager.setDebounceWork(tab, scheduler.after(Seconds(0.3), [&] { ++renders; }));
    manager.forgetTab(tab);
    scheduler.advance(Seconds(1));
    EXPECT_EQ(renders, 10);
    EXPECT_FALSE(manager.isPreviewing(tab));
}

// The names are written out by hand, so a symbol is checked only once it is listed here.
TEST(SymbolIcons, EverySymbolTheEditorNamesHasDesktopIcons)
{
    for (const char *symbol : {"doc.on.doc", "folder", "pin", "pin.slash", "doc.text", "textformat", "character",
                               "character.textbox", "text.quote", "paragraphsign", "clock", "line.3.horizontal",
                               "internaldrive", "clipboardIcon"}) {
        EXPECT_FALSE(SymbolIcons::themeNames(QString::fromLatin1(symbol)).isEmpty()) << symbol;
    }
}

} // namespace

namespace {

// Hands out its pages only when the test says so, as a renderer working off the main thread.
class DeferringRenderer final : public MarkdownRenderer
{
public:
    // Answers at once, with a mark of its own, so that a page made on opening can be told from one
    // delivered later.
    std::optional<QString> renderPage(const QString &markdown, const EditorTheme &) override
    {
        return QStringLiteral("<now>") + markdown;
    }
    // Only stores the request; the page arrives when a test calls the stored function itself.
    void renderPageLater(const QString &markdown, const EditorTheme &,
                         std::function<void(std::optional<QString>)> done) override
    {
        pending.append({markdown, std::move(done)});
    }
    // Markdown and callback of each render, in the order they were started.
    QList<std::pair<QString, std::function<void(std::optional<QString>)>>> pending;
};

TEST(MarkdownPreviewManagerLater, OnlyTheLatestRenderOfAPreviewingTabIsKept)
{
    struct Case
    {
        const char *name;
        QList<qsizetype> finishOrder; // indexes into the renders started, in the order they end
        // Closes the preview after both renders have started and before either ends.
        bool closeFirst;
        std::optional<QString> kept;
    };
    // In the second case the page for "second" arrives first and is kept; the page for "first"
    // then comes too late and must not replace it.
    const Case cases[] = {
        {"in order", {0, 1}, false, QStringLiteral("<later>second")},
        {"the older one last", {1, 0}, false, QStringLiteral("<later>second")},
        {"closed meanwhile", {0, 1}, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeferringRenderer renderer;
        MarkdownPreviewManager manager(renderer);
        const KitTabID tab = KitTabID::create();
        // Opening renders at once and adds nothing to pending, so indexes 0 and 1 are the two
        // renders started below.
        ASSERT_TRUE(manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("first"), std::nullopt,
                                          EditorTheme::light()));
        EXPECT_EQ(manager.cachedHTML(tab), QStringLiteral("<now>first"));
        int completions = 0;
        for (const QString &text : {QStringLiteral("first"), QStringLiteral("second")})
            manager.render(tab, text, std::nullopt, EditorTheme::light(), [&] { ++completions; });
        // Nothing changes until a page comes.
        EXPECT_EQ(manager.cachedHTML(tab), QStringLiteral("<now>first"));
        // The tab is previewing, so this toggle closes it and the empty text is never shown.
        if (c.closeFirst)
            manager.togglePreview(tab, QStringLiteral("markdown"), QString(), std::nullopt, EditorTheme::light());

        // A copy, so the entries being called stay put whatever happens to the renderer's own
        // list.
        QList<std::pair<QString, std::function<void(std::optional<QString>)>>> started = renderer.pending;
        for (qsizetype index : c.finishOrder)
            started[index].second(QStringLiteral("<later>") + started[index].first);
        EXPECT_EQ(manager.cachedHTML(tab), c.kept);
        // Both callers are told, even when their page was outdated or its tab had closed.
        EXPECT_EQ(completions, 2);
    }
}

// The renderer outlives the manager, whose inner scope ends with one render still open. The late
// callback must not touch the destroyed manager, yet it still reports completion to the caller.
TEST(MarkdownPreviewManagerLater, APageForAManagerThatIsGoneIsDropped)
{
    DeferringRenderer renderer;
    int completions = 0;
    {
        MarkdownPreviewManager manager(renderer);
        const KitTabID tab = KitTabID::create();
        manager.togglePreview(tab, QStringLiteral("markdown"), QStringLiteral("x"), std::nullopt, EditorTheme::light());
        manager.render(tab, QStringLiteral("y"), std::nullopt, EditorTheme::light(), [&] { ++completions; });
    }
    renderer.pending.constFirst().second(QStringLiteral("<later>y"));
    EXPECT_EQ(completions, 1);
}

} // namespace
