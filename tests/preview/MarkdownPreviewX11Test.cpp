// The Markdown preview on a real display: the web page a Markdown file tab shows beside its
// text, what the page is not allowed to do, and the reader's place across edits.
#include "editor/view/EditorTextView.h"
#include "fakes/CoordinatorFixture.h"
#include "preview/MarkdownPageRenderer.h"
#include "preview/web/MarkdownWebPreviewView.h"
#include "preview/web/PreviewSchemeHandler.h"
#include "workspace/TabContentView.h"

#include "support/TestSupport.h"
#include "support/X11TestClient.h"
#include "support/X11WindowManager.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTcpServer>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <cmath>

#include <chrono>
#include <memory>

using namespace quillet;
using namespace quillet::test;

namespace {

class MarkdownPreviewX11Test : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        settings.setClipboardEnabled(false);
        realRenderer = &pageRenderer;
        realPreviewView = [this] {
            auto *view = new MarkdownWebPreviewView([this](const QUrl &url) { opened.append(url); });
            views.append(view);
            shown = std::make_unique<QSignalSpy>(view, &MarkdownWebPreviewView::pageShown);
            return view;
        };
    }

    // A Markdown file with a picture beside it, open in the only tab, which has the keyboard.
    QUuid buildWithFile(const QString &text)
    {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        EXPECT_TRUE(picture.save(files.filePath(QStringLiteral("pic.png"))));
        const QString path = files.filePath(QStringLiteral("notes.md"));
        writeFile(path, text.toUtf8());
        TabData file = scratch(QStringLiteral("notes.md"), text, QStringLiteral("markdown"));
        file.fileURL = QUrl::fromLocalFile(path);
        writeSession({file}, file.id);
        build();
        show();
        return file.id;
    }

    MarkdownWebPreviewView *preview() const { return views.isEmpty() ? nullptr : views.constLast().data(); }

    // Waits until the preview showed its next page.
    bool waitForPage()
    {
        if (!shown || !shown->wait(30000))
            return false;
        return shown->constLast().constFirst().toBool();
    }

    // Turns the focused tab's preview on; the view comes with the first page, converted off the
    // main thread.
    bool openPreview()
    {
        coordinator->togglePreview();
        return test::waitUntil([this] { return preview() != nullptr; }, std::chrono::seconds(30)) && waitForPage();
    }

    // Runs a script in the view's own world (the page's world runs none) and gives its answer.
    QVariant evaluate(const QString &script)
    {
        QVariant answer;
        QEventLoop loop;
        preview()->webView()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                                    [&](const QVariant &value) {
                                                        answer = value;
                                                        loop.quit();
                                                    });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        return answer;
    }

    void type(const QUuid &id, const QString &text)
    {
        QTextCursor cursor = view(id)->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        view(id)->setTextCursor(cursor);
    }

    static void writeFile(const QString &path, const QByteArray &content) { test::writeFile(path, content); }

    // The preview's width as a share of the width of the text and the preview together.
    double previewShare(const QUuid &id) const
    {
        const TabContentView *content = root->tabContent(kitID(id));
        const QSplitter *splitter = content ? content->findChild<QSplitter *>() : nullptr;
        if (!splitter || splitter->count() != 2 || !preview() || !preview()->isVisible())
            return std::nan("");
        const QList<int> sizes = splitter->sizes();
        return double(sizes[1]) / (sizes[0] + sizes[1]);
    }

    // Saves what the window shows on the screen as name-look.png when QUILLET_SCREENSHOT_DIR is
    // set, for looking at; once the preview's lower corner, below the page's text, shows the
    // page's background (the web engine paints a while after it said the page is there).
    void saveScreenshot(const QString &name, const char *look, const QColor &pageBackground) const
    {
        const QString folder = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QImage picture;
        const QPoint corner = preview()->mapTo(window, QPoint(preview()->width() - 30, preview()->height() - 30));
        test::waitUntil([&] {
            picture = window->screen()->grabWindow(window->winId()).toImage();
            return picture.pixelColor(corner) == pageBackground;
        }, std::chrono::seconds(5));
        picture.save(QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(name, QLatin1String(look))));
    }

    MarkdownPageRenderer pageRenderer{[] { return std::make_unique<MarkdownConverter>(); },
                                      [] { return QStringLiteral("quillet"); }};
    QList<QPointer<MarkdownWebPreviewView>> views;
    QList<QUrl> opened;
    // The pages the newest view showed.
    std::unique_ptr<QSignalSpy> shown;
};

TEST_F(MarkdownPreviewX11Test, ShowsTheDocumentWithoutRunningItsScriptsOrLoadingRemoteFiles)
{
    // Anything that connects here was asked for by the page.
    QTcpServer remote;
    ASSERT_TRUE(remote.listen(QHostAddress::LocalHost));
    const QString remoteURL = QStringLiteral("http://127.0.0.1:%1").arg(remote.serverPort());
    const QUuid id = buildWithFile(QStringLiteral("# Shopping ==list==\n\n"
                                                  "<script>document.title = 'script ran';</script>\n\n"
                                                  "<img id=\"evil\" src=\"x\" onerror=\"document.title = 'handler ran'\">\n\n"
                                                  "![remote](%1/tracker.png)\n\n"
                                                  "<link rel=\"stylesheet\" href=\"%1/style.css\">\n\n"
                                                  "![local](pic.png)\n\n"
                                                  "![outside](../outside.png)\n")
                                       .arg(remoteURL));
    // Inside the temporary folder but outside the document's: must not be served.
    QImage outside(10, 10, QImage::Format_RGB32);
    outside.fill(Qt::blue);
    ASSERT_TRUE(outside.save(QFileInfo(files.filePath(QStringLiteral("notes.md"))).dir().filePath(QStringLiteral("../outside.png"))));
    EXPECT_TRUE(views.isEmpty()) << "the web view starts with the first preview";

    ASSERT_TRUE(openPreview());
    ASSERT_TRUE(coordinator->previewManager().isPreviewing(kitID(id)));

    EXPECT_EQ(evaluate(QStringLiteral("document.querySelector('h1').innerText")).toString(), QStringLiteral("Shopping list"));
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelector('h1 mark').innerText")).toString(), QStringLiteral("list"));
    EXPECT_EQ(evaluate(QStringLiteral("document.title")).toString(), QString());
    // The picture beside the document loads; the one above its folder does not.
    EXPECT_TRUE(test::waitUntil(
        [&] { return evaluate(QStringLiteral("document.querySelector('img[alt=local]').naturalWidth")).toInt() == 40; },
        std::chrono::seconds(10)));
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelector('img[alt=outside]').naturalWidth")).toInt(), 0);
    EXPECT_EQ(preview()->pageURL().scheme(), QLatin1String(PreviewSchemeHandler::kScheme));

    QTest::qWait(500);
    EXPECT_FALSE(remote.hasPendingConnections());
    EXPECT_FALSE(remote.waitForNewConnection(200));
    EXPECT_EQ(evaluate(QStringLiteral("document.querySelector('img[alt=remote]').naturalWidth")).toInt(), 0);
    // The page is served from memory, never written beside the document.
    EXPECT_FALSE(QFileInfo::exists(files.filePath(QStringLiteral(".quillet-preview.html"))));
}

TEST_F(MarkdownPreviewX11Test, TablesKeepTheirColumnsAlignmentAndTaskItemsShowACheckBoxWithoutABullet)
{
    buildWithFile(QStringLiteral("| left | centre | right |\n|:---|:---:|---:|\n| a | b | c |\n\n"
                                 "- [ ] to do\n- [x] done\n- plain item\n"));
    ASSERT_TRUE(openPreview());
    const auto style = [&](const QString &selector, const QString &property) {
        return evaluate(QStringLiteral("getComputedStyle(document.querySelector('%1')).%2").arg(selector, property))
            .toString();
    };
    const struct
    {
        const char *selector;
        const char *alignment;
    } cells[] = {
        {"th:nth-child(1)", "left"},  {"th:nth-child(2)", "center"}, {"th:nth-child(3)", "right"},
        {"td:nth-child(1)", "left"},  {"td:nth-child(2)", "center"}, {"td:nth-child(3)", "right"},
    };
    for (const auto &cell : cells)
        EXPECT_EQ(style(QString::fromLatin1(cell.selector), QStringLiteral("textAlign")), QString::fromLatin1(cell.alignment))
            << cell.selector;
    EXPECT_EQ(style(QStringLiteral("li:nth-child(1)"), QStringLiteral("listStyleType")), QStringLiteral("none"));
    EXPECT_EQ(style(QStringLiteral("li:nth-child(2)"), QStringLiteral("listStyleType")), QStringLiteral("none"));
    EXPECT_EQ(style(QStringLiteral("li:nth-child(3)"), QStringLiteral("listStyleType")), QStringLiteral("disc"));
}

TEST_F(MarkdownPreviewX11Test, AnEditKeepsTheReadersPlace)
{
    QString text = QStringLiteral("# Long\n\n");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Paragraph %1 of a long document.\n\n").arg(i);
    const QUuid id = buildWithFile(text);
    ASSERT_TRUE(openPreview());

    evaluate(QStringLiteral("window.scrollTo(0, 400)"));
    ASSERT_EQ(evaluate(QStringLiteral("window.scrollY")).toInt(), 400);

    type(id, QStringLiteral("The end, edited."));
    const QUrl before = preview()->pageURL();
    files.scheduler.advance(EditorCoordinator::kPreviewRenderDelay);
    ASSERT_TRUE(waitForPage());
    EXPECT_NE(preview()->pageURL(), before);
    EXPECT_TRUE(evaluate(QStringLiteral("document.body.innerText")).toString().contains(QStringLiteral("The end, edited.")));
    EXPECT_EQ(evaluate(QStringLiteral("window.scrollY")).toInt(), 400);
}

TEST_F(MarkdownPreviewX11Test, OnlyWebAndMailLinksOpenAndThePageStays)
{
    buildWithFile(QStringLiteral("[web](https://example.com/a) [mail](mailto:a@example.com) [file](file:///etc/passwd) "
                                 "[local](pic.png) [anchor](#top)\n\n"
                                 "<a href=\"https://example.com/b\" target=\"_blank\">new web</a> "
                                 "<a href=\"mailto:b@example.com\" target=\"_blank\">new mail</a> "
                                 "<a href=\"file:///etc/passwd\" target=\"_blank\">new file</a> "
                                 "<a href=\"pic.png\" target=\"_blank\">new local</a>\n"));
    ASSERT_TRUE(openPreview());
    const QUrl page = preview()->pageURL();

    struct Case
    {
        const char *text;
        QList<QUrl> opens;
    };
    const Case cases[] = {
        {"web", {QUrl(QStringLiteral("https://example.com/a"))}},
        {"mail", {QUrl(QStringLiteral("mailto:a@example.com"))}},
        {"file", {}},
        {"local", {}},
        {"anchor", {}},
        // Links for a new window follow the same rule.
        {"new web", {QUrl(QStringLiteral("https://example.com/b"))}},
        {"new mail", {QUrl(QStringLiteral("mailto:b@example.com"))}},
        {"new file", {}},
        {"new local", {}},
    };
    QWebEngineView *web = preview()->webView();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        opened.clear();
        const QVariant centre = evaluate(QStringLiteral("(() => { const r = [...document.querySelectorAll('a')]"
                                                        ".find(a => a.innerText === '%1').getBoundingClientRect();"
                                                        " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                                             .arg(QLatin1String(c.text)));
        const QVariantList xy = centre.toList();
        ASSERT_EQ(xy.size(), 2);
        const QPoint at(qRound(xy[0].toDouble()), qRound(xy[1].toDouble()));
        // Chromium takes input through the view's child widget.
        QWidget *target = web->focusProxy() ? web->focusProxy() : web;
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
        QTest::qWait(c.opens.isEmpty() ? 800 : 0);
        EXPECT_TRUE(test::waitUntil([&] { return opened == c.opens; }, std::chrono::seconds(5)))
            << qPrintable(QUrl::toStringList(opened).join(QLatin1Char(' ')));
        EXPECT_EQ(web->page()->url(), page);
        EXPECT_EQ(preview()->pageURL(), page);
    }
}

} // namespace

// The preview takes its share of the width as split panes do: it grows with the window instead
// of keeping its least width and cutting the page. The share a dragged divider gave it is the
// same for the next preview and after the next launch. On a desktop: a window manager places
// the window and the divider is dragged with the pointer. With QUILLET_SCREENSHOT_DIR set, the
// grown window is saved there in light and dark.
TEST_F(MarkdownPreviewX11Test, ThePreviewGrowsWithTheWindowAndKeepsTheShareItWasGivenAcrossLaunches)
{
    X11TestClient user;
    X11WindowManager windowManager{user};
    ASSERT_TRUE(windowManager.start()) << "metacity did not start";
    const QString text = QStringLiteral("# Prices\n\n| item | shop | price |\n|:---|:---:|---:|\n"
                                        "| a long name of a thing to buy | the shop at the corner | 12.50 |\n\n"
                                        "```\nsome code on a line that is rather long for a narrow page\n```\n");
    const QUuid id = buildWithFile(text);
    window->resize(640, 600);
    ASSERT_TRUE(openPreview());
    // A file without a share of its own gives the preview half.
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(previewShare(id) - 0.5) < 0.02; })) << previewShare(id);

    // Grown, the window gives the preview its share of the new width. The screen is 1280 wide:
    // the window moves to its left edge first, so the window manager need not move it itself.
    window->move(0, 0);
    ASSERT_TRUE(test::waitUntil([&] { return window->x() < 20; })) << window->x();
    window->resize(1250, 600);
    ASSERT_TRUE(test::waitUntil([&] { return preview()->width() > 560; })) << preview()->width();
    EXPECT_NEAR(previewShare(id), 0.5, 0.02);

    // The divider dragged to a third of the width from the right.
    const TabContentView *content = root->tabContent(kitID(id));
    const QWidget *handle = content->findChild<QSplitter *>()->handle(1);
    const QPoint centre = handle->rect().center();
    const QPoint from = test::X11TestClient::rootPoint(*handle, centre);
    const QPoint to = test::X11TestClient::rootPoint(*handle, centre + QPoint(content->width() / 2 - content->width() / 3, 0));
    user.drag(from, to);
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(previewShare(id) - 1.0 / 3) < 0.02; }))
        << previewShare(id) << " after a drag from " << from.x() << " to " << to.x();
    const double dragged = previewShare(id);
    // Kept in the preferences once the divider is let go.
    EXPECT_TRUE(test::waitUntil([&] {
        return std::abs(files.defaults.doubleForKey(QStringLiteral("markdownPreviewShare")) - dragged) < 0.01;
    }));

    // Made smaller and grown again, the window keeps the share.
    for (const int width : {800, 1250}) {
        window->resize(width, 600);
        ASSERT_TRUE(test::waitUntil([&] { return window->width() == width; }));
        EXPECT_TRUE(test::waitUntil([&] { return std::abs(previewShare(id) - dragged) < 0.01; }))
            << width << ": " << previewShare(id);
    }

    for (const bool dark : {false, true}) {
        const EditorTheme &theme = dark ? EditorTheme::dark() : EditorTheme::light();
        engine.colors = {true, theme.background, theme.foreground};
        settings.setAppearanceOverride(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        files.scheduler.advance(EditorCoordinator::kPreviewRenderDelay);
        ASSERT_TRUE(waitForPage());
        // The page's own controls (the scroll bar of the wide code) take the look too.
        EXPECT_EQ(evaluate(QStringLiteral("getComputedStyle(document.documentElement).colorScheme")).toString(),
                  QLatin1String(dark ? "dark" : "light"));
        saveScreenshot(QStringLiteral("preview-share"), dark ? "dark" : "light", theme.background);
    }

    // The next launch shows the next preview with the same share.
    relaunch();
    show(1000, 600);
    ASSERT_TRUE(openPreview());
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(previewShare(id) - dragged) < 0.02; })) << previewShare(id);
}
