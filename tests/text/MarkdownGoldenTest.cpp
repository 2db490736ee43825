// Our JavaScriptCore host must turn Markdown into exactly the HTML that the same marked,
// highlight.js and page script files give under node.
#include "text/HighlightLibrary.h"
#include "text/MarkdownConverter.h"

#include "NodeComparison.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quillet;

namespace {

struct Document
{
    QString name;
    QString markdown;
};

QList<Document> documents()
{
    QList<Document> list;
    const QDir folder(QStringLiteral(QUILLET_TEXT_FIXTURES "/markdown"));
    for (const QString &file : folder.entryList(QDir::Files, QDir::Name))
        list.append({file, QString::fromUtf8(test::readFile(folder.filePath(file)))});
    list.append({QStringLiteral("front matter, CR LF"),
                 QStringLiteral("---\r\ntitle: t\r\n---\r\n# Head\r\n\r\n* a\r\n* b\r\n")});
    list.append({QStringLiteral("characters"),
                 QStringLiteral("NUL \u0000, separators \u2028\u2029, `\\` \\` ${a} $$ \\\\ </script> \U0001F600\r")});
    list.append({QStringLiteral("marks"), QStringLiteral("==a== ==b *c*== ====d==== ==e = f== ===g== ==h\n")});
    list.append({QStringLiteral("raw html"),
                 QStringLiteral("<script>alert(1)</script>\n\n<img src=x onerror=\"alert(2)\">\n\n<b>bold</b>")});
    list.append({QStringLiteral("code in five languages"),
                 QStringLiteral("```javascript\nconst a = `x${1}`; // c\n```\n```rust\nfn main() { println!(\"hi\"); }\n"
                                "```\n```go\npackage main\nfunc main() {}\n```\n```bash\necho \"$HOME\" | grep -v x\n```\n"
                                "```json\n{\"a\": [1, true, null]}\n```\n")});
    // Setext headings end only at a line end; paragraphs end at what interrupts them.
    list.append({QStringLiteral("setext headings"),
                 QStringLiteral("Title one\nand two\n===\n\n[ref]: http://x\nAfter a definition\n---\n\n"
                                "Sep\u2028arated\nstill\n===\n\nLine\u2029\n===\n\nPara\n- item\n===\n\n"
                                "  Indented\n  more  \n  ---\n\nText\n    ===\n\nLazy\n> quote\n---\n\n"
                                "\n\t\nAfter blanks\n``` not code\n=\n\nx\n-\ny\n= =\nEnd")});
    // Inline text ends before a web address that follows no letter, or "www." after a space,
    // "*", "_", "~" or "(".
    list.append({QStringLiteral("addresses in text"),
                 QStringLiteral("see http://a.io, xhttp://b.io (https://c.io) 1ftp://d.io HTTPS://E.IO\n"
                                "www.f.io xwww.g.io *www.h.io* _www.i.io_ ~www.j.io~ (www.k.io) ~~www.l.io~~\n"
                                "`http://m.io` ``https://n.io`` ~~https://o.io~~ ~http://p.io a~www.q.io\n"
                                "\\http://r.io !https://s.io \u00e9http://t.io \u2028www.u.io\thttp://v.io x_http://w.io\n"
                                "mailto:a@b.io a.b+c@d.io http:// www. end www.x.io")});
    list.append({QStringLiteral("empty"), QString()});
    return list;
}

// Runs a script under node to its end and gives its standard output; none, with what went wrong
// in `failure`, when it did not end well.
std::optional<QByteArray> nodeOutput(const QStringList &arguments, std::chrono::seconds limit, std::string &failure)
{
    QProcess process;
    process.start(test::nodeExecutable(), arguments);
    if (!quillet::test::waitForFinished(process, limit)) {
        failure = "node did not finish";
        return std::nullopt;
    }
    if (process.exitCode() != 0) {
        failure = process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

} // namespace

TEST(MarkdownGolden, HostMatchesNode)
{
    ASSERT_FALSE(test::nodeExecutable().isEmpty()) << "node is needed to run marked for comparison";

    // Hand node the very files compiled into the application.
    QTemporaryDir folder;
    const QString marked = test::extractResource(folder, MarkdownConverter::kMarkedResource);
    const QString highlight = test::extractResource(folder, MarkdownConverter::kHighlightResource);
    const QString page = test::extractResource(folder, MarkdownConverter::kPageScriptResource);
    ASSERT_FALSE(marked.isEmpty() || highlight.isEmpty() || page.isEmpty());

    const QList<Document> cases = documents();
    QJsonArray requests;
    for (const Document &document : cases)
        requests.append(MarkdownConverter::stripFrontMatter(document.markdown));
    const QString requestsPath = folder.filePath(QStringLiteral("documents.json"));
    test::writeFile(requestsPath, QJsonDocument(requests).toJson(QJsonDocument::Compact));

    std::string failure;
    const std::optional<QByteArray> output = nodeOutput(
        {QStringLiteral(QUILLET_MARKDOWN_GOLDEN_SCRIPT), marked, highlight, page, requestsPath}, std::chrono::seconds(60),
        failure);
    ASSERT_TRUE(output.has_value()) << failure;
    const QJsonArray answers = QJsonDocument::fromJson(*output).array();
    ASSERT_EQ(answers.size(), cases.size());

    MarkdownConverter converter;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        ASSERT_TRUE(answers[i].isString()) << "node could not convert the document";
        const MarkdownConverter::Result result = converter.convert(cases[i].markdown);
        ASSERT_EQ(result.status, MarkdownConverter::Status::Converted);
        EXPECT_EQ(result.html.toStdString(), answers[i].toString().toStdString());
    }
}

// The host's adaptation of marked's rules must change no match of any rule, and must still find
// the rules it is there to make fast.
TEST(MarkdownGolden, RuleAdapterChangesNoMatch)
{
    ASSERT_FALSE(test::nodeExecutable().isEmpty()) << "node is needed to check the adapter";
    QTemporaryDir folder;
    const QString marked = test::extractResource(folder, MarkdownConverter::kMarkedResource);
    const QString unroll = test::extractResource(folder, HighlightLibrary::kRegExpAdapterResource);
    const QString rules = test::extractResource(folder, MarkdownConverter::kRuleAdapterResource);
    ASSERT_FALSE(marked.isEmpty() || unroll.isEmpty() || rules.isEmpty());

    std::string failure;
    const std::optional<QByteArray> output =
        nodeOutput({QStringLiteral(QUILLET_RULE_CHECK_SCRIPT), marked, unroll, rules,
                    QStringLiteral(QUILLET_TEXT_FIXTURES "/markdown")},
                   std::chrono::seconds(120), failure);
    ASSERT_TRUE(output.has_value()) << failure;
    const QJsonObject report = QJsonDocument::fromJson(*output).object();
    EXPECT_TRUE(report.value(QStringLiteral("differences")).isArray()) << output->toStdString();
    EXPECT_EQ(report.value(QStringLiteral("differences")).toArray().size(), 0) << output->toStdString();
    EXPECT_EQ(report.value(QStringLiteral("notAdapted")).toArray().size(), 0) << output->toStdString();
}
