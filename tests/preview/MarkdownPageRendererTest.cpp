// The preview page: colours from the editor theme, the syntax theme's style sheet, and a page
// that says what went wrong when the document cannot be converted.
#include "editor/theme/EditorTheme.h"
#include "preview/MarkdownPageRenderer.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace std::chrono_literals;

using namespace quillet;

namespace {

// Checks how Markdown becomes a themed HTML page, both by the blocking call and by the call that
// answers through a callback on the main thread's event loop. The two ways must give equal pages,
// so two of the tests render the same text both ways and compare, with renderLater turning the
// callback into a plain return value by running a local event loop. The later tests cover how a
// queued render ends: converted, withdrawn, given up at the time limit, or cut off because its
// renderer is gone. The callback is expected to run in each case, without a page for the withdrawn
// render and for the gone renderer.
struct ColourCase
{
    QColor colour;
    const char *hex;
};

TEST(MarkdownPageRenderer, HexColours)
{
    // Half of 255 is 127.5, which becomes 128 or 80 in hex; likewise 0.5 becomes 01 and 1.5
    // becomes 02. The HSV and CMYK rows show that colours in another model are converted to RGB
    // first, and the default QColor, which is invalid, gives a middle grey instead of black.
    const ColourCase cases[] = {
        {QColor(0, 0, 0), "#000000"},
        {QColor(255, 255, 255), "#ffffff"},
        {QColor(9, 105, 178), "#0969b2"},
        // Halves round away from zero.
        {QColor::fromRgbF(0.5F, 0.5F / 255.0F, 1.5F / 255.0F), "#800102"},
        {QColor::fromHsv(200, 255, 255), "#00aaff"},
        {QColor::fromCmyk(0, 255, 255, 0), "#ff0000"},
        {QColor(), "#808080"},
    };
    for (const ColourCase &c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(MarkdownPageRenderer::hexColor(c.colour), QLatin1String(c.hex));
    }
}

// The page a render for later hands over, waiting for it on the main thread's event loop.
std::optional<QString> renderLater(MarkdownPageRenderer &renderer, const QString &markdown)
{
    // The outer optional says whether the callback ran, the inner one whether it brought a page.
    std::optional<std::optional<QString>> answer;
    QThread *answeredOn = nullptr;
    renderer.renderPageLater(markdown, EditorTheme::dark(), {}, [&](MarkdownRenderer::Rendered rendered) {
        answer = std::move(rendered.page);
        answeredOn = QThread::currentThread();
    });
    QEventLoop loop;
    QTimer poll;
    // The callback only stores the answer, so this timer looks for it every millisecond and ends
    // the loop.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (answer)
            loop.quit();
    });
    poll.start(1);
    // A deadline, so that a missing answer fails the test instead of hanging it.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    // This also tells a timeout from an answer without a page, which both return nullopt: after a
    // timeout answeredOn is still null and the check fails.
    EXPECT_EQ(answeredOn, QThread::currentThread());
    return answer.value_or(std::nullopt);
}

class PageRendererTest : public ::testing::Test
{
protected:
    QString themeID = QStringLiteral("quillet");
    // The theme function reads themeID through this, so a test can change the theme between
    // renders by assigning the member. The member is declared first so that it exists for as long
    // as the renderer does.
    MarkdownPageRenderer renderer{[] { return std::make_unique<MarkdownConverter>(); }, [this] { return themeID; }};
};

TEST_F(PageRendererTest, PageCarriesTheThemeColoursAndBody)
{
    struct Case
    {
        const EditorTheme &theme;
        const char *border;
        const char *code;
    };
    // The overlay colours keep their opacity, 0.1 for borders and 0.06 for code, and switch from
    // white on dark to black on light.
    for (const Case &c : {Case{EditorTheme::dark(), "rgba(255,255,255,0.1)", "rgba(255,255,255,0.06)"},
                          Case{EditorTheme::light(), "rgba(0,0,0,0.1)", "rgba(0,0,0,0.06)"}}) {
        SCOPED_TRACE(c.theme.isDark ? "dark" : "light");
        const std::optional<QString> page = renderer.renderPage(QStringLiteral("# Title\n\n> quote"), c.theme);
        ASSERT_TRUE(page.has_value());
        EXPECT_TRUE(page->startsWith(QStringLiteral("<!DOCTYPE html>")));
        EXPECT_TRUE(page->contains(QStringLiteral("<meta charset=\"utf-8\">")));
        EXPECT_TRUE(page->contains(QStringLiteral("color: %1; background: %2;")
                                       .arg(MarkdownPageRenderer::hexColor(c.theme.foreground),
                                            MarkdownPageRenderer::hexColor(c.theme.background))));
        EXPECT_TRUE(page->contains(
            QStringLiteral("a { color: %1;").arg(MarkdownPageRenderer::hexColor(EditorTheme::linkColor(c.theme.isDark)))));
        EXPECT_TRUE(page->contains(QStringLiteral("h1 { font-size: 1.8em; border-bottom: 1px solid %1;").arg(QLatin1String(c.border))));
        EXPECT_TRUE(page->contains(QStringLiteral("pre { background: %1;").arg(QLatin1String(c.code))));
        EXPECT_TRUE(page->contains(QStringLiteral("<body>\n<h1>Title</h1>")));
        // A literal {border} left in the page would mean that a colour was not filled in.
        EXPECT_FALSE(page->contains(QLatin1Char('{') + QStringLiteral("border}")));
    }
}

TEST_F(PageRendererTest, SyntaxStyleSheetFollowsThemeAndAppearance)
{
    struct Case
    {
        const char *themeID;
        bool isDark;
        const char *resource;
    };
    // One theme name can stand for a different sheet in each appearance, and an unknown name falls
    // back to the quillet sheet of the appearance asked for.
    const Case cases[] = {{"vs", true, "vs2015.min"},
                          {"vs", false, "vs.min"},
                          {"gruvbox", true, "gruvbox-dark.min"},
                          {"no-such-theme", false, "quillet-light.min"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.themeID);
        themeID = QLatin1String(c.themeID);
        const QString expected =
            QString::fromUtf8(test::readFile(QStringLiteral(":/themes/%1.css").arg(QLatin1String(c.resource))));
        // Without this, a resource that cannot be read would let the checks below pass on empty
        // text, since any string contains an empty one.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(renderer.syntaxThemeCSS(c.isDark), expected);
        const EditorTheme &theme = c.isDark ? EditorTheme::dark() : EditorTheme::light();
        // The sheet has to come first inside the style element, ahead of the page's own rules.
        EXPECT_TRUE(renderer.renderPage(QStringLiteral("x"), theme)->contains(QStringLiteral("<style>\n") + expected));
    }
}

TEST_F(PageRendererTest, DocumentsThatCannotBeShownGiveAPageThatSaysSo)
{
    QTemporaryDir folder;
    const QString throwing = folder.filePath(QStringLiteral("throws.js"));
    // Here use() does nothing and parse() throws, so the failure comes from the conversion and not
    // from loading the library. That is what separates this case from the missing file.
    test::writeFile(throwing, "globalThis.marked = {use() {}, parse() { throw new Error('broken'); }};");
    const QString missing = folder.filePath(QStringLiteral("missing.js"));
    // Nothing is written at this path, so the converter has no library to load.
    MarkdownPageRenderer withoutMarked([missing] { return std::make_unique<MarkdownConverter>(missing, QString()); },
                                       [] { return QStringLiteral("quillet"); });
    MarkdownPageRenderer withBrokenMarked([throwing] { return std::make_unique<MarkdownConverter>(throwing, QString()); },
                                          [] { return QStringLiteral("quillet"); });

    struct Case
    {
        const char *name;
        MarkdownPageRenderer &renderer;
        QString markdown;
        QString message;
    };
    // The long text has kMaximumLength + 1 characters, the shortest that is refused. Together with
    // the check after the loop, which renders exactly kMaximumLength, it pins the limit from both
    // sides.
    const Case cases[] = {
        {"no library", withoutMarked, QStringLiteral("# x"), QStringLiteral("<p>Failed to load markdown renderer</p>")},
        {"script error", withBrokenMarked, QStringLiteral("# x"),
         QStringLiteral("<p>This document could not be converted to a preview.</p>")},
        {"too long", renderer, QString(MarkdownPageRenderer::kMaximumLength + 1, QLatin1Char('a')),
         QStringLiteral("too long to preview")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> page = c.renderer.renderPage(c.markdown, EditorTheme::dark());
        ASSERT_TRUE(page.has_value());
        EXPECT_TRUE(page->contains(c.message));
        // Styled like any page, but without the syntax theme.
        EXPECT_TRUE(page->contains(QStringLiteral("<style>\n\n:root { color-scheme: dark; }\n* { box-sizing: border-box; }")));
        // The error page has to be the same on the queued way, so a failure shows up as a page
        // there too and not as a missing answer.
        EXPECT_EQ(renderLater(c.renderer, c.markdown), page);
    }
    // At the limit the document is still converted.
    EXPECT_TRUE(renderer.renderPage(QString(MarkdownPageRenderer::kMaximumLength, QLatin1Char('a')), EditorTheme::dark())
                    ->contains(QStringLiteral("<p>aaaa")));
}

} // namespace

namespace {

TEST_F(PageRendererTest, ARenderForLaterLeavesTheMainThreadFreeAndGivesTheSamePage)
{
    const QString markdown = QStringLiteral("# Later\n\n```cpp\nint x;\n```\n");
    bool handed = false;
    // The callback writes to a local variable, so it has to run before the test returns. The
    // renderLater call below sees to that: its render is queued behind this one, and its answer
    // comes after this one's.
    renderer.renderPageLater(markdown, EditorTheme::dark(), {}, [&](MarkdownRenderer::Rendered) { handed = true; });
    // The conversion runs on the renderer's queue; the page comes through the event loop.
    EXPECT_FALSE(handed);
    EXPECT_EQ(renderLater(renderer, markdown), renderer.renderPage(markdown, EditorTheme::dark()));
}

TEST(MarkdownPageRendererLater, APageOfARendererThatIsGoneIsNone)
{
    std::optional<std::optional<QString>> answer;
    {
        MarkdownPageRenderer renderer([] { return std::make_unique<MarkdownConverter>(); },
                                      [] { return QStringLiteral("quillet"); });
        // The renderer is destroyed right after this call, when the block closes, so the render
        // may not even have started by then.
        renderer.renderPageLater(QStringLiteral("# x"), EditorTheme::dark(), {},
                                 [&](MarkdownRenderer::Rendered rendered) { answer = std::move(rendered.page); });
    }
    QEventLoop loop;
    // There is no polling here: the loop runs for a fixed 200 ms, in which an answer waiting in
    // the event queue is delivered.
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    // Destroying the renderer must not swallow the callback, or a caller counting its answers
    // would wait forever. It runs with an empty page instead.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, std::nullopt);
}

} // namespace

namespace {

// A line of brackets in a Markdown code block keeps highlight.js's Markdown grammar busy for
// minutes inside regular expressions, where the script context's own limit cannot stop it.
QString slowMarkdown()
{
    return QStringLiteral("# Slow\n\n```markdown\n") + QString(100'000, QLatin1Char('[')) + QStringLiteral("\n```\n");
}

TEST(MarkdownPageRendererLimit, AConversionPastTheLimitIsGivenUpWithAPageThatSaysSoAndTheNextRenders)
{
    // Long enough for a new thread to start its converter on a loaded machine.
    const std::chrono::milliseconds kLimit = test::scaled(std::chrono::milliseconds(2000));
    MarkdownPageRenderer renderer([] { return std::make_unique<MarkdownConverter>(); },
                                  [] { return QStringLiteral("quillet"); }, kLimit);
    QElapsedTimer timer;
    timer.start();
    // The page, the flag and the arrival are kept apart, so that a callback that did not run can
    // be told from one that brought no page.
    std::optional<QString> slowPage;
    bool slowCame = false;
    bool slowGivenUp = false;
    renderer.renderPageLater(slowMarkdown(), EditorTheme::dark(), {}, [&](MarkdownRenderer::Rendered rendered) {
        slowPage = std::move(rendered.page);
        slowGivenUp = rendered.givenUp;
        slowCame = true;
    });
    // Queued behind it and withdrawn: skipped, without a page.
    const auto withdrawal = std::make_shared<std::atomic<bool>>(false);
    std::optional<MarkdownRenderer::Rendered> withdrawn;
    // The same slow text with one more character. Were it converted instead of skipped, it would
    // run into the limit as well and delay the render behind it.
    renderer.renderPageLater(slowMarkdown() + u'x', EditorTheme::dark(), withdrawal,
                             [&](MarkdownRenderer::Rendered rendered) { withdrawn = std::move(rendered); });
    // Set after queueing, while the first conversion still holds the queue, so the flag has to be
    // looked at when the render's turn comes and not when it is handed in.
    withdrawal->store(true);
    // Queued behind it, and converted on a new thread once it is given up.
    const std::optional<QString> next = renderLater(renderer, QStringLiteral("# Next"));
    // Nothing waits for the slow render itself: answers keep the order of the renders, so once the
    // last one is in, the two before it must be too.
    ASSERT_TRUE(slowCame);
    ASSERT_TRUE(slowPage.has_value());
    EXPECT_TRUE(slowPage->contains(QStringLiteral("took too long"))) << slowPage->toStdString();
    EXPECT_TRUE(slowGivenUp);
    ASSERT_TRUE(withdrawn.has_value()) << "answers come in the order of the renders";
    EXPECT_EQ(withdrawn->page, std::nullopt);
    // A withdrawn render does not count as given up, which tells the caller that the text itself
    // was not found to be too slow.
    EXPECT_FALSE(withdrawn->givenUp);
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(next->contains(QStringLiteral("<h1>Next</h1>")));
    // Given up near the limit, not minutes later.
    EXPECT_LT(timer.elapsed(), 60'000);
}

// The renderer ends at once, with the conversion still running on its thread.
TEST(MarkdownPageRendererLimit, EndsWithoutWaitingForAConversionUnderWay)
{
    std::optional<std::optional<QString>> answer;
    QElapsedTimer timer;
    {
        const auto converting = std::make_shared<std::atomic<bool>>(false);
        // The flag is shared by value because the converter is made on the renderer's own thread,
        // which may outlast this block. The limit of an hour keeps the time limit from being what
        // ends the conversion.
        MarkdownPageRenderer renderer(
            [converting] {
                converting->store(true);
                return std::make_unique<MarkdownConverter>();
            },
            [] { return QStringLiteral("quillet"); }, std::chrono::hours(1));
        renderer.renderPageLater(slowMarkdown(), EditorTheme::dark(), {},
                                 [&](MarkdownRenderer::Rendered rendered) { answer = std::move(rendered.page); });
        // The converter is made for the conversion, right before it.
        ASSERT_TRUE(test::waitUntil([&] { return converting->load(); }));
        // Started as the last step of the block, so that the time measured is that of the
        // renderer's destructor alone.
        timer.start();
    }
    // Waiting would take minutes.
    EXPECT_LT(timer.elapsed(), 10'000);
    // The answer may arrive after the renderer is gone, so it is waited for outside the block,
    // while the variable it is written to still exists.
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
}

} // namespace
