// What a Markdown preview may load: files of its document's folder only, through its own
// host of the preview scheme, and nothing from the network.
#include "preview/web/PreviewRequestInterceptor.h"
#include "preview/web/PreviewSchemeHandler.h"
#include "preview/web/PreviewWebPage.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Runs tables of paths and addresses through three static functions that decide what a preview may
// reach: the file a path resolves to, the requests that pass, and the links that open outside. No
// page or handler object is created, so each case is just an input beside its expected answer.
// Only the first table touches the disk, in a temporary folder that goes away with its test. The
// loops carry on after a mismatch, and SCOPED_TRACE names the case that failed.
TEST(PreviewScheme, ServesOnlyRegularFilesInsideTheFolder)
{
    QTemporaryDir root;
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("doc/img")));
    // The name begins with "doc" on purpose: a plain prefix comparison without the separating
    // slash would take doc-sibling/x.png for a file inside doc.
    ASSERT_TRUE(dir.mkpath(QStringLiteral("doc-sibling")));
    test::writeFile(dir.filePath(QStringLiteral("doc/pic.png")), "png");
    test::writeFile(dir.filePath(QStringLiteral("doc/img/a b.png")), "png");
    test::writeFile(dir.filePath(QStringLiteral("secret.txt")), "secret");
    test::writeFile(dir.filePath(QStringLiteral("doc-sibling/x.png")), "png");
    // This link lies inside the folder but points out of it, so it must be refused by its target,
    // not by its own path. The link made next stays inside and is served as its target, pic.png.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("secret.txt")), dir.filePath(QStringLiteral("doc/link.txt"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("doc/pic.png")), dir.filePath(QStringLiteral("doc/inside.png"))));
    const QString folder = dir.filePath(QStringLiteral("doc"));
    // Served paths are canonical, and the temporary folder may itself be reached through a link,
    // so the expected paths must start from the canonical form too.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();

    struct Case
    {
        const char *path;
        const char *served; // relative to the folder; nullptr when refused
    };
    const Case cases[] = {
        {"/pic.png", "pic.png"},
        {"/img/a b.png", "img/a b.png"},
        {"/img/../pic.png", "pic.png"},
        {"/inside.png", "pic.png"},
        {"/../secret.txt", nullptr},
        {"/../../secret.txt", nullptr},
        {"/../doc-sibling/x.png", nullptr},
        {"/link.txt", nullptr},
        {"/img", nullptr},
        {"/missing.png", nullptr},
        {"/", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<QString> served = PreviewSchemeHandler::resolve(folder, QString::fromUtf8(c.path));
        if (c.served)
            EXPECT_EQ(served, canonicalFolder + QLatin1Char('/') + QString::fromUtf8(c.served));
        else
            EXPECT_EQ(served, std::nullopt);
    }
    // A preview without a folder (a scratch tab) serves no file at all.
    EXPECT_EQ(PreviewSchemeHandler::resolve(QString(), QStringLiteral("/pic.png")), std::nullopt);
}

TEST(PreviewScheme, LoadsOnlyFromItsOwnHost)
{
    const QUrl page(QStringLiteral("quillet-preview://p1/?r=3"));
    struct Case
    {
        const char *url;
        bool allowed;
    };
    // Scheme and host decide here, not the query: ?r=4 passes for a page at ?r=3, while p2 fails
    // although its scheme is the same. A blob address fails even when it names p1.
    const Case cases[] = {
        {"quillet-preview://p1/pic.png", true},
        {"quillet-preview://p1/?r=4", true},
        {"data:image/png;base64,AAAA", true},
        {"quillet-preview://p2/pic.png", false},
        {"http://127.0.0.1/x.png", false},
        {"https://example.com/x.css", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/x", false},
        {"blob:quillet-preview://p1/123", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(PreviewRequestInterceptor::isAllowed(QUrl(QString::fromUtf8(c.url)), page), c.allowed);
    }
}

TEST(PreviewScheme, OnlyWebAndMailLinksOpenOutside)
{
    struct Case
    {
        const char *url;
        bool opens;
    };
    // QUrl lowercases the scheme as it parses, which lets the upper-case HTTPS case pass. The
    // empty string gives an empty URL, which must not open.
    const Case cases[] = {
        {"http://example.com", true},     {"https://example.com/a?b#c", true}, {"mailto:a@example.com", true},
        {"file:///etc/passwd", false},    {"javascript:alert(1)", false},      {"quillet-preview://p1/x.md", false},
        {"ssh://host", false},            {"data:text/html,x", false},         {"", false},
        {"HTTPS://EXAMPLE.COM", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(PreviewWebPage::opensOutside(QUrl(QString::fromUtf8(c.url))), c.opens);
    }
}

} // namespace
