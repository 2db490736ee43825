// Markdown to HTML in the renderer's own script context: front matter, the ==marked== rule,
// coloured code blocks, characters that must reach marked unchanged, and the failures.
#include "text/MarkdownConverter.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

struct FrontMatterCase
{
    // Becomes the end of the test's name through the lambda given at instantiation, so it must be
    // unique and consist of letters and digits only.
    const char *name;
    QString markdown;
    QString expected;
};

class FrontMatter : public ::testing::TestWithParam<FrontMatterCase>
{
};

TEST_P(FrontMatter, IsRemovedOnlyWhenClosed)
{
    EXPECT_EQ(MarkdownConverter::stripFrontMatter(GetParam().markdown), GetParam().expected);
}

// Front matter needs "---" alone on the very first line, at least one line of content and a
// closing "---" line; otherwise the text comes back unchanged. The break after the closing line
// goes too, whether LF or CRLF, so "---\ntitle: x\n---\n# Body\n" becomes "# Body\n". Only the
// first closing line counts, and a later "---" stays in the body as ordinary Markdown.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontMatter,
    ::testing::Values(
        FrontMatterCase{"ClosedLF", QStringLiteral("---\ntitle: x\n---\n# Body\n"), QStringLiteral("# Body\n")},
        FrontMatterCase{"ClosedCRLF", QStringLiteral("---\r\ntitle: x\r\n---\r\n# Body\r\n"), QStringLiteral("# Body\r\n")},
        FrontMatterCase{"OnlyFrontMatterNoFinalBreak", QStringLiteral("---\ntitle: x\n---"), QString()},
        FrontMatterCase{"OnlyFrontMatterCRLF", QStringLiteral("---\r\ntitle: x\r\n---"), QString()},
        FrontMatterCase{"EmptyBlockKept", QStringLiteral("---\n---\ntext\n"), QStringLiteral("---\n---\ntext\n")},
        FrontMatterCase{"NeverClosed", QStringLiteral("---\ntitle: x\nmore\n"), QStringLiteral("---\ntitle: x\nmore\n")},
        FrontMatterCase{"OpeningAlone", QStringLiteral("---\n"), QStringLiteral("---\n")},
        FrontMatterCase{"NotAtTheTop", QStringLiteral("text\n---\na\n---\nb"), QStringLiteral("text\n---\na\n---\nb")},
        FrontMatterCase{"FourDashes", QStringLiteral("----\na\n---\nb"), QStringLiteral("----\na\n---\nb")},
        FrontMatterCase{"FirstClosingWins", QStringLiteral("---\na\n---\nb\n---\nc"), QStringLiteral("b\n---\nc")}),
    [](const ::testing::TestParamInfo<FrontMatterCase> &info) { return std::string(info.param.name); });

struct BodyCase
{
    const char *name;
    QString markdown;
    // Fragments that must occur somewhere in the HTML. Comparing parts keeps a case independent of
    // the markup around them, and an empty list checks nothing.
    QStringList contains;
    QStringList lacks;
};

class Conversion : public ::testing::TestWithParam<BodyCase>
{
protected:
    static MarkdownConverter &converter()
    {
        // Made when the first case asks and then shared by the others, so no case may rely on a
        // fresh converter.
        static MarkdownConverter shared;
        return shared;
    }
};

TEST_P(Conversion, GivesTheExpectedMarkup)
{
    const MarkdownConverter::Result result = converter().convert(GetParam().markdown);
    // Stops here on any other status. Without this the "Empty" case would prove nothing, since a
    // failed conversion with empty HTML also lacks "<".
    ASSERT_EQ(result.status, MarkdownConverter::Status::Converted);
    for (const QString &part : GetParam().contains)
        EXPECT_TRUE(result.html.contains(part)) << part.toStdString() << "\nin\n" << result.html.toStdString();
    for (const QString &part : GetParam().lacks)
        EXPECT_FALSE(result.html.contains(part)) << part.toStdString() << "\nin\n" << result.html.toStdString();
}

// A mark needs text between its "==" pairs and does not begin with "=": in "===x==" the first sign
// stays literal and the mark opens at the second, giving "=<mark>x</mark>". Single equals signs
// inside are allowed. A code block with a language gets the "hljs language-…" class whether or not
// the language is known, but only a known one gets coloured spans; the other is just escaped.
// Backslashes are halved twice, by C++ and then by Markdown, so four in the source arrive as one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion,
    ::testing::Values(
        // Characters a script's string syntax treats specially arrive as typed.
        BodyCase{"Backticks", QStringLiteral("Use `a` and ``b ` c``."),
                 {QStringLiteral("<code>a</code>"), QStringLiteral("<code>b ` c</code>")}, {}},
        BodyCase{"BackslashEscapes", QStringLiteral("\\*not\\* C:\\\\dir \\\\n"),
                 {QStringLiteral("*not* C:\\dir \\n")}, {QStringLiteral("<em>")}},
        BodyCase{"DollarSigns", QStringLiteral("Costs $5, ${HOME} and `${x}`"),
                 {QStringLiteral("Costs $5, ${HOME} and <code>${x}</code>")}, {}},
        BodyCase{"ScriptTerminators", QStringLiteral("a \u2028 b \"); throw 1; (\" c"),
                 {QStringLiteral("throw 1;")}, {}},
        BodyCase{"MarkedText", QStringLiteral("a ==marked *text*== b"),
                 {QStringLiteral("<mark>marked <em>text</em></mark>")}, {}},
        BodyCase{"MarkedTextWithSingleEquals", QStringLiteral("==x = y=="), {QStringLiteral("<mark>x = y</mark>")}, {}},
        BodyCase{"FourEqualsNoMark", QStringLiteral("a ==== b"), {QStringLiteral("a ==== b")}, {QStringLiteral("<mark>")}},
        BodyCase{"MarkNeverStartsWithEquals", QStringLiteral("===x=="), {QStringLiteral("=<mark>x</mark>")}, {}},
        BodyCase{"UnclosedMark", QStringLiteral("==open"), {QStringLiteral("==open")}, {QStringLiteral("<mark>")}},
        BodyCase{"FrontMatterRemoved", QStringLiteral("---\ntitle: secret\n---\n# Head"),
                 {QStringLiteral("<h1>Head</h1>")}, {QStringLiteral("secret")}},
        BodyCase{"KnownLanguageColoured", QStringLiteral("```cpp\nint x = 1 < 2;\n```"),
                 {QStringLiteral("<code class=\"hljs language-cpp\">"),
                  QStringLiteral("<span class=\"hljs-type\">int</span>"), QStringLiteral("&lt;")},
                 {}},
        BodyCase{"UnknownLanguagePlainWithSameClass", QStringLiteral("```nolang\na < b & \"c\"\n```"),
                 {QStringLiteral("<code class=\"hljs language-nolang\">a &lt; b &amp; &quot;c&quot;\n</code>")},
                 {QStringLiteral("<span")}},
        BodyCase{"NoLanguageLeftAlone", QStringLiteral("```\nint x;\n```\n\n`int`"),
                 {QStringLiteral("<pre><code>int x;\n</code></pre>"), QStringLiteral("<code>int</code>")},
                 {QStringLiteral("hljs")}},
        BodyCase{"RawHTMLPassesThrough", QStringLiteral("<img src=\"pic.png\">"),
                 {QStringLiteral("<img src=\"pic.png\">")}, {}},
        BodyCase{"Empty", QString(), {}, {QStringLiteral("<")}}),
    [](const ::testing::TestParamInfo<BodyCase> &info) { return std::string(info.param.name); });

TEST(MarkdownConverterFailures, MissingMarkedIsUnavailableAndNeverRetried)
{
    QTemporaryDir folder;
    // Nothing exists at this path in the fresh folder, so the first conversion must run before the
    // file is written below.
    const QString marked = folder.filePath(QStringLiteral("marked.js"));
    MarkdownConverter converter(marked, QString::fromLatin1(MarkdownConverter::kHighlightResource));
    EXPECT_EQ(converter.convert(QStringLiteral("# x")).status, MarkdownConverter::Status::Unavailable);
    // The file appearing later changes nothing: a failed build is final.
    test::writeFile(marked, "globalThis.marked = {use() {}, parse(s) { return '<p>' + s + '</p>'; }};");
    EXPECT_EQ(converter.convert(QStringLiteral("# x")).status, MarkdownConverter::Status::Unavailable);
}

TEST(MarkdownConverterFailures, MarkedThatThrowsFails)
{
    QTemporaryDir folder;
    const QString marked = folder.filePath(QStringLiteral("marked.js"));
    // Only the exact text "bad" throws, so a second call on the same converter can show whether it
    // still works. The empty use() is there because a replacement for marked has to offer it
    // besides parse().
    test::writeFile(marked, "globalThis.marked = {use() {}, parse(s) { if (s === 'bad') throw new Error('no'); "
                            "return '<p>' + s + '</p>'; }};");
    MarkdownConverter converter(marked, QString::fromLatin1(MarkdownConverter::kHighlightResource));
    // Failed means that the script loaded but threw on this document, which leaves later ones
    // unaffected. Unavailable, in the test above, is permanent.
    EXPECT_EQ(converter.convert(QStringLiteral("bad")).status, MarkdownConverter::Status::Failed);
    // The context survives the error.
    const MarkdownConverter::Result next = converter.convert(QStringLiteral("good"));
    EXPECT_EQ(next.status, MarkdownConverter::Status::Converted);
    EXPECT_EQ(next.html, QStringLiteral("<p>good</p>"));
}

// A script that never ends is stopped at the time limit, and the next document converts in a
// context of its own.
TEST(MarkdownConverterFailures, MarkedThatNeverEndsIsStoppedAtTheTimeLimit)
{
    QTemporaryDir folder;
    const QString marked = folder.filePath(QStringLiteral("marked.js"));
    // The counter is a global of the script context and is added to the output, so the HTML tells
    // how many documents that context has parsed.
    test::writeFile(marked, "var runs = 0; globalThis.marked = {use() {}, parse(s) { ++runs; "
                            "if (s === 'endless') for (;;) {} return '<p>' + s + runs + '</p>'; }};");
    MarkdownConverter converter(marked, QString());
    // Shows that the script works and the counter starts at 1 before the endless document is
    // tried.
    EXPECT_EQ(converter.convert(QStringLiteral("first")).html, QStringLiteral("<p>first1</p>"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(converter.convert(QStringLiteral("endless")).status, MarkdownConverter::Status::TookTooLong);
    // Proves that the call was ended by the limit and not by some earlier error. There is no upper
    // bound, as that would depend on how busy the machine is.
    EXPECT_GE(timer.elapsed(), std::chrono::milliseconds(ScriptContext::kTimeLimit).count());
    const MarkdownConverter::Result next = converter.convert(QStringLiteral("next"));
    EXPECT_EQ(next.status, MarkdownConverter::Status::Converted);
    // The endless run had already raised the old counter to 2, so the same context would answer
    // "next3" here. A 1 means that the script was loaded anew.
    EXPECT_EQ(next.html, QStringLiteral("<p>next1</p>"));
}

TEST(MarkdownConverterFailures, WithoutHighlightJSCodeStaysPlain)
{
    // An empty path in place of highlight.js turns colouring off without making the converter
    // unavailable, unlike a missing marked.
    MarkdownConverter converter(QString::fromLatin1(MarkdownConverter::kMarkedResource), QString());
    const MarkdownConverter::Result result = converter.convert(QStringLiteral("# T\n\n```cpp\nint x;\n```"));
    ASSERT_EQ(result.status, MarkdownConverter::Status::Converted);
    EXPECT_TRUE(result.html.contains(QStringLiteral("<h1>T</h1>")));
    // The fragment runs from the opening tag to the closing one, so it also proves that there are
    // no spans in between. The class is the same as for coloured code.
    EXPECT_TRUE(result.html.contains(QStringLiteral("<code class=\"hljs language-cpp\">int x;\n</code>")));
}

} // namespace
