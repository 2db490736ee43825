/*
 * Checks how a text, a file name or both become a language with a confidence, starting with the
 * static helpers for names and Markdown and ending with whole detect() calls. The ScriptedDetector
 * tests run detect() over a scripted engine whose answer is dictated by a "lang=… relevance=…"
 * line in the text, so thresholds and the order of the rules can be pinned to exact numbers. The
 * real-engine tests use the shared detector and sample files instead, and for code they check only
 * a lower bound on the confidence. Tests that change process-wide state, such as the message
 * handler, the logging rules or the installed detection, undo it before checking their results, so
 * a failed check cannot leave it behind.
 */
#include "text/HighlightJS.h"
#include "text/HighlightLanguageDetection.h"
#include "text/LanguageDetector.h"

#include "support/TestSupport.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// The name is appended directly to a directory ending in a slash, so it has to be a bare file
// name. The bytes are decoded as UTF-8 whatever the platform's own encoding is.
QString fixture(const QString &name)
{
    return QString::fromUtf8(test::readFile(QStringLiteral(QUILLET_TEXT_FIXTURES "/highlight/") + name));
}

// A detector over a scripted stand-in for highlight.js, to pin down the rules around it.
class ScriptedDetector : public ::testing::Test
{
protected:
    // Must stay declared before the detector, which is given its address: members are built in
    // declaration order and destroyed in reverse. googletest makes a new fixture object for each
    // test, so each starts with its own engine object.
    HighlightJS fake{QStringLiteral(QUILLET_TEXT_FIXTURES "/fake-hljs.js")};
    LanguageDetector detector{&fake};
};

// Three lines of 15, 17 and 17 words, well past the eight that make a line long. The tests put one
// or two short lines in front, which still leaves 3 of 4 or 3 of 5 lines long, enough to count as
// prose.
const QString kProse = QStringLiteral(
    "We walked along the river for most of the afternoon and talked about the summer.\n"
    "Later the rain came down hard, so we sheltered under the old stone bridge for an hour.\n"
    "By the time we got home the soup was cold but nobody minded at all that evening.\n");

} // namespace

TEST(LanguageDetectorNames, MapsFileNamesThroughTheExtensionTable)
{
    // Only the last extension counts, in any letter case: "a.b.rs" is looked up as "rs" and
    // "archive.tar.gz" as "gz", which gives no language. A trailing dot is ignored, so
    // "trailing.py." is still Python. std::nullopt means that the name decides nothing, unlike
    // "plain", which is the definite answer for "list.txt".
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"main.cpp", QStringLiteral("cpp")},         {"notes.MD", QStringLiteral("markdown")},
        {"a.b.rs", QStringLiteral("rust")},          {"header.h", QStringLiteral("c")},
        {"view.mm", QStringLiteral("objective-c")},  {"script.ps1", QStringLiteral("powershell")},
        {"list.txt", QStringLiteral("plain")},       {"config.yml", QStringLiteral("yaml")},
        {"archive.tar.gz", std::nullopt},            {"Makefile", std::nullopt},
        {".zsh", std::nullopt},                      {".config.toml", QStringLiteral("toml")},
        {"trailing.py.", QStringLiteral("python")},  {"", std::nullopt},
        {"..", std::nullopt},
    };
    for (const auto &[name, language] : cases)
        EXPECT_EQ(LanguageDetector::languageForFileName(QString::fromUtf8(name)), language) << name;
    // Pins the size of the table, so adding or removing an extension means changing this number as
    // well.
    EXPECT_EQ(LanguageDetector::shared().extensionMap().size(), 37);
}

TEST(LanguageDetectorNames, TakesTheExtensionFromTheURLBeforeTheName)
{
    using Ext = std::optional<QString>;
    // The extension comes back in lower case, and the URL's "PY" wins over the name's "rs".
    EXPECT_EQ(LanguageDetector::fileExtension(QUrl::fromLocalFile(QStringLiteral("/tmp/Report.PY")), QStringLiteral("x.rs")),
              Ext(QStringLiteral("py")));
    // A URL settles the matter even when its path has no extension: the answer is an empty string
    // and "x.rs" is not consulted. Without a URL, a name lacking an extension gives std::nullopt
    // instead, so callers must be ready for both forms of "none".
    EXPECT_EQ(LanguageDetector::fileExtension(QUrl::fromLocalFile(QStringLiteral("/tmp/README")), QStringLiteral("x.rs")),
              Ext(QString()));
    EXPECT_EQ(LanguageDetector::fileExtension(std::nullopt, QStringLiteral("x.RS")), Ext(QStringLiteral("rs")));
    EXPECT_EQ(LanguageDetector::fileExtension(std::nullopt, QStringLiteral("README")), std::nullopt);
    EXPECT_EQ(LanguageDetector::fileExtension(std::nullopt, std::nullopt), std::nullopt);
}

TEST(LanguageDetectorNames, MapsLanguageIdsToHighlightJSNamesAndBack)
{
    // Ids whose name differs are translated, and others such as "toml" pass through unchanged.
    // "zsh" shares "bash" with another id, so this direction loses information and cannot simply
    // be inverted. "plain" has no counterpart and gives an empty string.
    EXPECT_EQ(LanguageDetector::highlightJSName(QStringLiteral("objective-c")), QStringLiteral("objectivec"));
    EXPECT_EQ(LanguageDetector::highlightJSName(QStringLiteral("zsh")), QStringLiteral("bash"));
    EXPECT_EQ(LanguageDetector::highlightJSName(QStringLiteral("plain")), QString());
    EXPECT_EQ(LanguageDetector::highlightJSName(QStringLiteral("toml")), QStringLiteral("toml"));
    // Compares addresses, so both accessors must return a reference to one table; equal copies
    // would fail.
    EXPECT_EQ(&LanguageDetector::highlightAliases(), &LanguageDetector::highlightJSNames());
    EXPECT_EQ(LanguageDetector::appLanguageNames().value(QStringLiteral("objectivec")), QStringLiteral("objective-c"));
    EXPECT_EQ(LanguageDetector::languages().size(), 26);

    // These are highlight.js names, hence "objectivec" without the hyphen. List equality also
    // compares the order, so moving an entry fails the test. Neither Markdown nor plain text is
    // among the 19 candidates: the detector reaches those two answers by rules of its own.
    const QStringList subset{
        QStringLiteral("swift"), QStringLiteral("python"), QStringLiteral("javascript"), QStringLiteral("typescript"),
        QStringLiteral("html"),  QStringLiteral("c"),      QStringLiteral("cpp"),        QStringLiteral("json"),
        QStringLiteral("bash"),  QStringLiteral("java"),   QStringLiteral("go"),         QStringLiteral("ruby"),
        QStringLiteral("rust"),  QStringLiteral("xml"),    QStringLiteral("yaml"),       QStringLiteral("toml"),
        QStringLiteral("objectivec"), QStringLiteral("php"), QStringLiteral("powershell"),
    };
    EXPECT_EQ(LanguageDetector::autoDetectSubset(), subset);
    // The minimum depends on the language, so a score of 9 is enough for Python but not for Swift.
    EXPECT_EQ(LanguageDetector::minimumRelevance(QStringLiteral("swift")), 10);
    EXPECT_EQ(LanguageDetector::minimumRelevance(QStringLiteral("python")), 8);
}

TEST(LanguageDetectorMarkdown, FindsFenceOpeners)
{
    struct Case
    {
        const char *line;
        // The fence character, the length of its run and whatever follows the run; std::nullopt
        // where the line opens no fence.
        std::optional<std::tuple<QChar, int, QString>> fence;
    };
    // A fence is a run of at least three backticks or tildes after at most three spaces; a fourth
    // space or a tab rules it out. In "   ~~~~ python " the three spaces are skipped, four tildes
    // are counted and the rest is " python " with both of its spaces, so trimming is left to the
    // caller.
    const Case cases[] = {
        {"```", std::tuple{QChar(u'`'), 3, QString()}},
        {"   ~~~~ python ", std::tuple{QChar(u'~'), 4, QStringLiteral(" python ")}},
        {"````js```", std::tuple{QChar(u'`'), 4, QStringLiteral("js```")}},
        {"    ```", std::nullopt},
        {"``", std::nullopt},
        {"\t```", std::nullopt},
        {"text ```", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto fence = LanguageDetector::fenceOpener(QString::fromUtf8(c.line));
        // Has to be an ASSERT: once both sides are known to agree, a fence found here means that
        // the expected one can be dereferenced below.
        ASSERT_EQ(fence.has_value(), c.fence.has_value()) << c.line;
        if (fence) {
            EXPECT_EQ(std::tuple(fence->character, fence->runLength, fence->rest), *c.fence) << c.line;
        }
    }
}

TEST(LanguageDetectorMarkdown, BlanksOutCodeLineForLine)
{
    // Blanked lines keep their line breaks, so line numbers still match: five lines go into the
    // first case and five come out. A block closes only at a run of the same character that is not
    // shorter than the opener and has nothing else after it, so "```" does not close "````".
    // Without such a line, blanking goes on to the end of the text. The flag additionally blanks
    // lines indented by four spaces or a tab.
    const std::tuple<const char *, bool, const char *> cases[] = {
        {"a\n```\ncode\n```\nb", false, "a\n\n\n\nb"},
        {"a\n````\ncode\n```\nstill code\n````\nb", false, "a\n\n\n\n\n\nb"},
        {"a\n```\ncode\n~~~\nmore", false, "a\n\n\n\n"},                 // unclosed fence
        {"a\n```\ncode\n``` not closing\nb\n```", false, "a\n\n\n\n\n"},
        {"text\n    indented\n\tTabbed", true, "text\n\n"},
        {"text\n    indented\n\tTabbed", false, "text\n    indented\n\tTabbed"},
        {"", false, ""},
    };
    for (const auto &[text, strong, expected] : cases)
        EXPECT_EQ(LanguageDetector::blankOutCode(QString::fromUtf8(text), strong), QString::fromUtf8(expected)) << text;
}

TEST(LanguageDetectorMarkdown, DecidesWhetherMarkdownIsStrong)
{
    // Inline markup, task items, links, quotes, tables and fences are each enough alone. A "# "
    // line is not, because it is also a comment in many languages: it needs a sentence on a line
    // that is neither indented nor another "# " line, has more than one word and ends in a full
    // stop. So "# Title\nOne." fails on its single word, and "#!/bin/sh" is no heading at all.
    const std::pair<const char *, bool> cases[] = {
        {"Some **bold** words", true},
        {"- [ ] task", true},
        {"see [docs](http://x)", true},
        {"a ==marked== word", true},
        {"> quoted", true},
        {"| a | b |\n|---|:---:|", true},
        {"```\ncode\n```", true},
        {"# Title\nThis is a sentence.", true},
        {"# Title\n    Indented sentence here.", false},
        {"# Title\n# Another sentence here.", false},
        {"# Title\nno full stop", false},
        {"# Title\nOne.", false},
        {"#!/bin/sh\necho hi", false},
        {"plain words only.", false},
    };
    for (const auto &[text, strong] : cases)
        EXPECT_EQ(LanguageDetector::hasStrongMarkdownSyntax(QString::fromUtf8(text)), strong) << text;

    // Patterns only look at the first 4,000 code units.
    const QString late = QString(4000, u'x') + QStringLiteral(" **bold**");
    EXPECT_FALSE(LanguageDetector::hasStrongMarkdownSyntax(late));
}

TEST(LanguageDetectorMarkdown, RecognisesProseByItsLongLines)
{
    const QString longLine = QStringLiteral("one two three four five six seven eight");
    const QString shortLine = QStringLiteral("x = 1");
    // A line is long from eight words on, and a text is prose when it has at least three lines
    // with something on them and enough of those are long: one in three passes, one in four does
    // not. Blank lines are left out of the count. The case with an empty and a whitespace-only
    // line has 1 long line of 3; counting all five would give 20 % and reject it.
    const std::pair<QString, bool> cases[] = {
        {kProse, true},
        {longLine + u'\n' + longLine, false}, // two lines are never prose
        {QStringList{longLine, shortLine, shortLine}.join(u'\n'), true},             // 33 %
        {QStringList{longLine, shortLine, shortLine, shortLine}.join(u'\n'), false}, // 25 %
        {QStringLiteral("one two three four five six seven\na\nb"), false},          // seven words is not long
        {QStringList{longLine, QString(), QStringLiteral(" \t "), shortLine, shortLine}.join(u'\n'), true},
        {QString(), false},
    };
    for (const auto &[text, prose] : cases)
        EXPECT_EQ(LanguageDetector::looksLikeProse(text), prose) << qPrintable(text);
}

TEST_F(ScriptedDetector, AcceptsARelevanceFromItsLanguagesMinimum)
{
    // A score below the language's minimum is dropped entirely: 7 for Python gives plain with 0,
    // not with 7. Accepted names are turned back into the application's ids, as with "objectivec".
    // In the last case 3 is too low for Python, but the heading remains as a sign of Markdown,
    // which gets a fixed confidence of 10.
    const std::tuple<const char *, const char *, int> cases[] = {
        {"lang=python relevance=8", "python", 8},
        {"lang=python relevance=7", "plain", 0},
        {"lang=swift relevance=9", "plain", 0},
        {"lang=swift relevance=10", "swift", 10},
        {"lang=objectivec relevance=12", "objective-c", 12},
        {"lang=none relevance=30", "undefined", 30},
        {"lang=throw relevance=30", "plain", 0},
        {"# Notes\nlang=python relevance=3", "markdown", 10},
    };
    for (const auto &[text, language, confidence] : cases)
        EXPECT_EQ(detector.detect(QString::fromUtf8(text)), (DetectionResult{QString::fromUtf8(language), confidence}))
            << text;
}

TEST_F(ScriptedDetector, RejectsProseWhateverTheRelevance)
{
    // One short line and three long ones make this prose, so even 50, far above Python's minimum
    // of 8, does not count. Markdown syntax in the same text still does, as the next check shows.
    EXPECT_EQ(detector.detect(QStringLiteral("lang=python relevance=50\n") + kProse),
              (DetectionResult{QStringLiteral("plain"), 0}));
    EXPECT_EQ(detector.detect(QStringLiteral("lang=python relevance=50\n**Note**\n") + kProse),
              (DetectionResult{QStringLiteral("markdown"), 10}));
}

TEST_F(ScriptedDetector, RunsTheAutomaticDetectionOnlyWhenItsAnswerCanMatter)
{
    // The stand-in's highlight() answers how often highlightAuto() has run so far.
    const auto autoDetections = [this] { return fake.highlight(QString(), QStringLiteral("count"))->text.toInt(); };
    // The number is how many automatic detections one detect() call adds. Prose needs none, since
    // a code language would be refused anyway. The last text needs one although it ends as plain,
    // because its score of 3 is known only after the engine has run.
    const std::tuple<QString, const char *, int> cases[] = {
        {QStringLiteral("lang=python relevance=50\n") + kProse, "plain", 0},
        {QStringLiteral("**Note**\nlang=python relevance=50\n") + kProse, "markdown", 0},
        {QStringLiteral("lang=python relevance=50\nx = 1\ny = 2\n"), "python", 1},
        {QStringLiteral("lang=python relevance=3\nx = 1\n"), "plain", 1},
    };
    for (const auto &[text, language, runs] : cases) {
        // The count keeps rising from case to case, so only the difference belongs to this one.
        const int before = autoDetections();
        EXPECT_EQ(detector.detect(text).language, QString::fromUtf8(language)) << qPrintable(text);
        EXPECT_EQ(autoDetections() - before, runs) << qPrintable(text);
    }
}

TEST_F(ScriptedDetector, KnownExtensionsDecideWithoutLookingAtTheText)
{
    EXPECT_EQ(detector.detect(QStringLiteral("lang=python relevance=50"), QStringLiteral("notes.MD")),
              (DetectionResult{QStringLiteral("markdown"), 100}));
    // The URL's "go" beats the name's "rs", in the same order that fileExtension() uses.
    EXPECT_EQ(detector.detect(QStringLiteral("lang=python relevance=50"), QStringLiteral("a.rs"),
                              QUrl::fromLocalFile(QStringLiteral("/tmp/b.go"))),
              (DetectionResult{QStringLiteral("go"), 100}));
    // An extension missing from the table, or a URL without one as in the next check, leaves the
    // decision to the text, so the confidence is the engine's score and not 100.
    EXPECT_EQ(detector.detect(QStringLiteral("lang=python relevance=50"), QStringLiteral("archive.tar.gz")),
              (DetectionResult{QStringLiteral("python"), 50}));
    EXPECT_EQ(detector.detect(QStringLiteral("lang=ruby relevance=20"), std::nullopt,
                              QUrl::fromLocalFile(QStringLiteral("/tmp/Makefile"))),
              (DetectionResult{QStringLiteral("ruby"), 20}));
}

TEST_F(ScriptedDetector, ExaminesOnlyTheFirst20000Characters)
{
    // Without a directive the stand-in answers the length of the text it was given.
    EXPECT_EQ(detector.detect(QString(30000, u'a')).confidence, 20000);
    EXPECT_EQ(detector.detect(QString(500, u'a')).confidence, 500);
    // Characters, not code units: each of these takes two.
    QString emoji;
    // The 25,000 emoji take 50,000 code units. Cutting after 20,000 characters leaves 40,000
    // units, which the script reports as the length; cutting by code units would leave 20,000. The
    // accented letters below rule out counting code points too, as each of them is two code points
    // but one character.
    for (int i = 0; i < 25000; ++i)
        emoji += QStringLiteral("\U0001F600");
    EXPECT_EQ(detector.detect(emoji).confidence, 40000);
    // A letter with a combining accent is one character of two code units.
    EXPECT_EQ(detector.detect(QStringLiteral("e\u0301").repeated(25000)).confidence, 40000);
}

TEST(LanguageDetectorMissingLibrary, FallsBackToMarkdownOrPlain)
{
    // Giving a path where nothing exists is no error here: detection goes on with the rules that
    // need no script, so C++ code ends as plain while a task list is still recognised as Markdown.
    HighlightJS missing(QStringLiteral("/nonexistent/highlight.min.js"));
    const LanguageDetector detector(&missing);
    EXPECT_EQ(detector.detect(QStringLiteral("int main() { return 0; }")), (DetectionResult{QStringLiteral("plain"), 0}));
    EXPECT_EQ(detector.detect(QStringLiteral("# Title\n- [ ] task")), (DetectionResult{QStringLiteral("markdown"), 10}));
}

TEST(LanguageDetectorRealEngine, RecognisesCodeSamples)
{
    const std::pair<const char *, const char *> cases[] = {
        {"sample.py", "python"}, {"sample.rs", "rust"},       {"sample.go", "go"},
        {"sample.rb", "ruby"},   {"sample.java", "java"},
        {"sample.php", "php"},   {"sample.ps1", "powershell"}, {"sample.m", "objective-c"},
        {"sample.cpp", "cpp"},   {"sample.yaml", "yaml"},
    };
    for (const auto &[file, language] : cases) {
        // The file name only selects the sample and is not passed on, so the extension cannot
        // decide and the text has to.
        const DetectionResult result = LanguageDetector::shared().detect(fixture(QString::fromUtf8(file)));
        EXPECT_EQ(result.language, QString::fromUtf8(language)) << file;
        // Just a lower bound, because the exact score is up to highlight.js and can change with
        // its version.
        EXPECT_GE(result.confidence, 8) << file;
    }
}

TEST(LanguageDetectorRealEngine, TreatsDocumentsAsMarkdownOrPlainText)
{
    const LanguageDetector &detector = LanguageDetector::shared();
    // The fenced Python block is blanked out, so the document stays Markdown.
    EXPECT_EQ(detector.detect(fixture(QStringLiteral("sample.md"))), (DetectionResult{QStringLiteral("markdown"), 10}));
    EXPECT_EQ(detector.detect(fixture(QStringLiteral("notes.txt"))), (DetectionResult{QStringLiteral("plain"), 0}));
    // Confidence 0 marks plain as the answer for want of a better one. The last check below gets
    // plain with 100, because there the extension chose it.
    EXPECT_EQ(detector.detect(QString()), (DetectionResult{QStringLiteral("plain"), 0}));
    EXPECT_EQ(detector.detect(QStringLiteral("hello")), (DetectionResult{QStringLiteral("plain"), 0}));
    // A file name with a known extension wins over the text.
    EXPECT_EQ(detector.detect(fixture(QStringLiteral("sample.py")), QStringLiteral("notes.txt")),
              (DetectionResult{QStringLiteral("plain"), 100}));
}

TEST(LanguageDetectorRealEngine, ShortShellScriptWithCommentsReadsAsMarkdown)
{
    // "# " comments give a Markdown signal; without a sentence it is not strong Markdown, and
    // highlight.js scores this little script below the minimum.
    const QString script = QStringLiteral("# build it\nmake\n# install it\nmake install\n");
    // The lines after the comments are "make" and "make install", and neither ends in a full stop,
    // so the heading rule finds no sentence.
    EXPECT_FALSE(LanguageDetector::hasStrongMarkdownSyntax(script));
    EXPECT_EQ(LanguageDetector::shared().detect(script), (DetectionResult{QStringLiteral("markdown"), 10}));
}

namespace {

// Global because Qt takes the message handler as a plain function pointer, which cannot capture a
// local list.
QStringList g_messages;

void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

} // namespace

// The detection log line quotes the user's text, which can hold secrets: it is written only
// when the user-text category is switched on.
TEST_F(ScriptedDetector, QuotesTheTextOnlyInTheUserTextCategory)
{
    g_messages.clear();
    // The same text is detected twice, first with the category off and then with it on, so exactly
    // one quoting message shows that the switch decides. The rules and the handler are put back
    // before the ASSERT below, which could otherwise leave the test with both still changed.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    detector.detect(QStringLiteral("lang=python relevance=9\npassword = \"hunter2\""));
    QLoggingCategory::setFilterRules(QStringLiteral("quillet.usertext.info=true"));
    detector.detect(QStringLiteral("lang=python relevance=9\npassword = \"hunter2\""));
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    const QStringList quoting = g_messages.filter(QStringLiteral("hunter2"));
    ASSERT_EQ(quoting.size(), 1);
    // The line break in the text is written as a backslash and an "n", which keeps the entry on
    // one line, while quotation marks stay as they are. The extension reads "(none)" because no
    // name or URL was given.
    EXPECT_EQ(quoting.first(), QStringLiteral("[AutoDetect] lang=python relevance=9 prose=0 ext=(none) "
                                              "text=\"lang=python relevance=9\\npassword = \"hunter2\"\""));
}

// The stores reach the detector through their own seam once it is installed.
TEST(LanguageDetectorRealEngine, AnswersTheStoresOnceInstalled)
{
    HighlightLanguageDetection detection;
    LanguageDetection::install(&detection);
    // "Untitled" has no extension, so this request is decided by the text; the next one is decided
    // by its name.
    const LanguageDetection::Result fromText =
        LanguageDetection::shared().detect(fixture(QStringLiteral("sample.py")), QStringLiteral("Untitled"), std::nullopt);
    const LanguageDetection::Result fromName =
        LanguageDetection::shared().detect(QStringLiteral("x"), QStringLiteral("notes.MD"), std::nullopt);
    // Removed while the object still exists: it is local to this test, and install() was given
    // only its address.
    LanguageDetection::install(nullptr);
    EXPECT_EQ(fromText.language, QStringLiteral("python"));
    EXPECT_GE(fromText.confidence, 8);
    EXPECT_EQ(fromName, (LanguageDetection::Result{QStringLiteral("markdown"), 100}));
}
