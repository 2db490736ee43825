/*
 * Tests for HighlightJS, from the theme style sheet to the coloured text. CSS is parsed into a
 * table of class rules plus a base background and foreground; nested class lists resolve against
 * that table to one set of attributes, and highlight.js markup becomes plain text with runs
 * carrying those attributes. The engine tests run the real library through the same path and check
 * that the text comes out unchanged. Theme state outlives a theme change in part, and the library
 * may only be used on the thread that loaded it, so most tests make their own engine and those for
 * the shared one go through the highlight queue.
 */
#include "model/SyntaxThemeDefinition.h"
#include "platform/scheduling/SerialQueue.h"
#include "text/HighlightJS.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Each rule has a colour of its own, so the resulting colour tells which rule won. The gaps matter
// too: there is a rule for .a.c and .b.c but none for .a.b, and .class_ sets a background while
// .hljs-title sets none.
const QString kTheme = QStringLiteral(
    ".hljs{color:#aaaaaa;background:#111111}"
    ".hljs-keyword{color:#ff0000}"
    ".hljs-string{color:#00ff00}"
    ".hljs-subst{color:#0000ff}"
    ".hljs-title{color:#010101}"
    ".class_{color:#020202;background-color:#030303}"
    ".hljs-title.function_{color:#040404}"
    ".a.c{color:#050505}"
    ".b.c{color:#060606}");

QString fixture(const char *name)
{
    return QString::fromUtf8(test::readFile(QStringLiteral(QUILLET_TEXT_FIXTURES "/highlight/") + QLatin1String(name)));
}

// The colour runs as (text, foreground name) pairs, for readable comparisons.
std::vector<std::pair<QString, QString>> coloured(const AttributedText &text)
{
    // Only foregrounds are kept, so a difference in background shows up here only as a split
    // between two runs of the same colour.
    std::vector<std::pair<QString, QString>> result;
    for (const TextRun &run : text.runs)
        result.emplace_back(text.text.mid(run.start, run.length), run.foreground.name());
    return result;
}

// Runs must be in order, not empty, and without gaps or overlaps. For "ifelse x" that means (0, 6)
// and (6, 2), ending at 8. Empty text passes only with no runs at all, since a run of length 0 is
// refused.
void expectRunsCoverText(const AttributedText &text)
{
    int position = 0;
    for (const TextRun &run : text.runs) {
        EXPECT_EQ(run.start, position);
        EXPECT_GT(run.length, 0);
        position += run.length;
    }
    EXPECT_EQ(position, text.text.size());
}

} // namespace

// Before a theme is applied the engine has a black background and white text, so highlighting
// works without one.
TEST(HighlightJSTheme, StartsBlackOnWhiteWithAnEmptyTable)
{
    HighlightJS engine;
    EXPECT_EQ(engine.backgroundColor(), QColor(Qt::black));
    EXPECT_EQ(engine.foregroundColor(), QColor(Qt::white));
    EXPECT_TRUE(engine.themeDict().isEmpty());
    EXPECT_EQ(engine.codeFont().pixelSize(), 14);
}

// The class table is replaced by each sheet, but the two base colours change only when a sheet has
// a .hljs rule that sets them.
TEST(HighlightJSTheme, TakesColoursFromTheHljsRuleAndKeepsThemWithoutOne)
{
    HighlightJS engine;
    engine.applyThemeCSS(QStringLiteral(".hljs{background:#282c34;color:#abb2bf}.hljs-keyword{color:#c678dd}"));
    EXPECT_EQ(engine.backgroundColor(), QColor(0x28, 0x2c, 0x34));
    EXPECT_EQ(engine.foregroundColor(), QColor(0xab, 0xb2, 0xbf));

    engine.applyThemeCSS(QStringLiteral(".hljs-string{color:#98c379}"));
    EXPECT_EQ(engine.backgroundColor(), QColor(0x28, 0x2c, 0x34));
    EXPECT_EQ(engine.foregroundColor(), QColor(0xab, 0xb2, 0xbf));
    EXPECT_FALSE(engine.themeDict().contains(QStringLiteral("hljs-keyword")));
    EXPECT_TRUE(engine.themeDict().contains(QStringLiteral("hljs-string")));

    // Empty CSS is a valid sheet: it clears the table and still leaves the background of the first
    // sheet in place.
    engine.applyThemeCSS(QString());
    EXPECT_TRUE(engine.themeDict().isEmpty());
    EXPECT_EQ(engine.backgroundColor(), QColor(0x28, 0x2c, 0x34));
}

TEST(HighlightJSTheme, BackgroundColorOfTheHljsRuleColoursEveryRun)
{
    HighlightJS engine;
    engine.applyThemeCSS(QStringLiteral(".hljs{background-color:#102030;color:#eeeeee}"));
    EXPECT_EQ(engine.backgroundColor(), QColor(0x10, 0x20, 0x30));
    // There is no rule for hljs-x, so "b" resolves to the same base attributes as "a" and both
    // join into a single run.
    const AttributedText text = engine.attributedString(QStringLiteral("a<span class=\"hljs-x\">b</span>"));
    ASSERT_EQ(text.runs.size(), 1);
    EXPECT_EQ(text.runs[0].background, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(text.runs[0].foreground, QColor(0xee, 0xee, 0xee));
}

TEST(HighlightJSTheme, LoadsEveryStyleSheetOfTheThemeTable)
{
    for (const SyntaxThemeDefinition &theme : SyntaxThemeDefinition::all()) {
        for (const QString &name : {QString(theme.darkResource), QString(theme.lightResource)}) {
            HighlightJS engine;
            // Base colours survive a sheet that does not set them. Starting from two marker
            // colours therefore exposes a sheet without its own: the marker would still be there
            // after loading.
            engine.applyThemeCSS(QStringLiteral(".hljs{background:#123456;color:#654321}"));
            ASSERT_TRUE(engine.loadTheme(name)) << qPrintable(name);
            // Every sheet names its own background and text colour, and colours some classes.
            EXPECT_NE(engine.backgroundColor(), QColor(0x12, 0x34, 0x56)) << qPrintable(name);
            EXPECT_NE(engine.foregroundColor(), QColor(0x65, 0x43, 0x21)) << qPrintable(name);
            EXPECT_GT(engine.themeDict().size(), 10) << qPrintable(name);
            EXPECT_TRUE(engine.themeDict().contains(QStringLiteral("hljs-keyword")) ||
                        engine.themeDict().contains(QStringLiteral("hljs-built_in")))
                << qPrintable(name);
        }
    }
}

TEST(HighlightJSTheme, OwnThemeMatchesTheEditorColours)
{
    HighlightJS engine;
    ASSERT_TRUE(engine.loadTheme(QStringLiteral("quillet-dark.min")));
    EXPECT_EQ(engine.backgroundColor(), QColor(37, 37, 44));
    EXPECT_EQ(engine.foregroundColor(), QColor(212, 212, 212));
    // Loading the second sheet into the same engine also shows that a theme's base colours are
    // replaced and do not stick from the first.
    ASSERT_TRUE(engine.loadTheme(QStringLiteral("quillet-light.min")));
    EXPECT_EQ(engine.backgroundColor(), QColor(255, 255, 255));
    EXPECT_EQ(engine.foregroundColor(), QColor(64, 62, 65));
}

TEST(HighlightJSTheme, RefusesNamesOutsideTheThemeTableAndKeepsTheTheme)
{
    HighlightJS engine;
    engine.applyThemeCSS(kTheme);
    const ThemeDict before = engine.themeDict();
    // Names must match the theme table exactly, including the ".min" ending and the case:
    // "atom-one-dark.min" loads elsewhere in these tests, while both variants of it here are
    // refused. A refusal must happen before the table or the colours are touched.
    for (const char *name : {"", "github.min", "../strings/en", "atom-one-dark", "ATOM-ONE-DARK.MIN", "/etc/passwd"}) {
        EXPECT_FALSE(engine.loadTheme(QString::fromUtf8(name))) << name;
        EXPECT_EQ(engine.themeDict(), before) << name;
        EXPECT_EQ(engine.backgroundColor(), QColor(0x11, 0x11, 0x11)) << name;
    }
}

TEST(HighlightJSAttributes, ResolvesClassListsLikeTheThemeTable)
{
    HighlightJS engine;
    engine.applyThemeCSS(kTheme);
    // The outer list is the stack of open spans, outermost first, and each inner list holds the
    // classes of one span. Reading the foreground directly relies on the .hljs colour of the
    // theme, which fills in when no class matches.
    const auto foreground = [&](const QList<QStringList> &stack) { return engine.attributes(stack).foreground->name(); };

    EXPECT_EQ(foreground({}), QStringLiteral("#aaaaaa"));
    EXPECT_EQ(foreground({{QStringLiteral("hljs-keyword")}}), QStringLiteral("#ff0000"));
    EXPECT_EQ(foreground({{QStringLiteral("hljs-unknown")}}), QStringLiteral("#aaaaaa"));
    // The combination wins over its single classes, in either order.
    EXPECT_EQ(foreground({{QStringLiteral("function_"), QStringLiteral("hljs-title")}}), QStringLiteral("#040404"));
    // Without a combination rule, single classes merge in sorted order: hljs-title after class_.
    EXPECT_EQ(foreground({{QStringLiteral("hljs-title"), QStringLiteral("class_")}}), QStringLiteral("#010101"));
    // Merging works per attribute: hljs-title overrides the foreground of class_ but has no
    // background, so the one from class_ remains.
    EXPECT_EQ(engine.attributes({{QStringLiteral("hljs-title"), QStringLiteral("class_")}}).background,
              QColor(3, 3, 3));
    // Three classes: the first pair in sorted order that has a rule.
    EXPECT_EQ(foreground({{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a")}}), QStringLiteral("#050505"));
    // Sorted, the classes are b, c, x and the first pair, b with c, has a rule. In the case above,
    // a with b has none, so a with c is taken before b with c is reached.
    EXPECT_EQ(foreground({{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("x")}}), QStringLiteral("#060606"));
    // Inner lists override outer ones.
    EXPECT_EQ(foreground({{QStringLiteral("hljs-string")}, {QStringLiteral("hljs-subst")}}), QStringLiteral("#0000ff"));
    // An inner span without a rule inherits the colour of the span around it and does not fall
    // back to the base colour.
    EXPECT_EQ(foreground({{QStringLiteral("hljs-string")}, {QStringLiteral("hljs-none")}}), QStringLiteral("#00ff00"));
}

TEST(HighlightJSMarkup, TurnsNestedSpansIntoRuns)
{
    HighlightJS engine;
    engine.applyThemeCSS(kTheme);
    // Closing the inner span must bring back the outer colour, so "c" and the quote after it are
    // green again. Positions count decoded characters: &quot; takes one, which puts the run starts
    // at 0, 4, 6, 10 and 12.
    const AttributedText text = engine.attributedString(QStringLiteral(
        "x = <span class=\"hljs-string\">&quot;a<span class=\"hljs-subst\">${b}</span>c&quot;</span>;"));

    EXPECT_EQ(text.text, QStringLiteral("x = \"a${b}c\";"));
    EXPECT_EQ(text.font, engine.codeFont());
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("x = "), QStringLiteral("#aaaaaa")}, {QStringLiteral("\"a"), QStringLiteral("#00ff00")},
        {QStringLiteral("${b}"), QStringLiteral("#0000ff")}, {QStringLiteral("c\""), QStringLiteral("#00ff00")},
        {QStringLiteral(";"), QStringLiteral("#aaaaaa")},
    };
    EXPECT_EQ(coloured(text), expected);
    expectRunsCoverText(text);
}

// Neighbouring runs with equal attributes merge even across span borders, so the two keywords give
// one run of six characters.
TEST(HighlightJSMarkup, JoinsNeighboursOfTheSameColour)
{
    HighlightJS engine;
    engine.applyThemeCSS(kTheme);
    const AttributedText text = engine.attributedString(
        QStringLiteral("<span class=\"hljs-keyword\">if</span><span class=\"hljs-keyword\">else</span> x"));
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("ifelse"), QStringLiteral("#ff0000")}, {QStringLiteral(" x"), QStringLiteral("#aaaaaa")}};
    EXPECT_EQ(coloured(text), expected);
}

// Malformed markup must still give text whose runs fit it. Stray closing tags must not empty the
// stack below its base, and an unfinished tag is dropped along with the rest of the input.
TEST(HighlightJSMarkup, HandlesMarkupOutsideTheLibrarysForm)
{
    HighlightJS engine;
    engine.applyThemeCSS(kTheme);
    const std::pair<const char *, const char *> cases[] = {
        {"a < b", "a < b"},                                       // a lone "<" stays
        {"a</span>b</span>c", "abc"},                            // closing tags without opening ones
        {"<span class=\"hljs-keyword\">if", "if"},               // unclosed span
        {"x<span class=\"hljs-keyword", "x"},                    // tag without its end
        {"", ""},
        {"&lt;&amp;&gt;", "<&>"},
    };
    for (const auto &[html, expected] : cases) {
        const AttributedText text = engine.attributedString(QString::fromUtf8(html));
        EXPECT_EQ(text.text, QString::fromUtf8(expected)) << html;
        expectRunsCoverText(text);
    }
}

// Whatever cannot be decoded stays in the text exactly as written. Decoding is a single pass:
// "&amp;lt;" gives "&lt;" and is not decoded again to "<". In "&&lt;" the first ampersand is kept
// and the scan still finds the reference right after it.
TEST(HighlightJSMarkup, DecodesCharacterReferences)
{
    const std::pair<const char *, const char *> cases[] = {
        {"plain text", "plain text"},
        {"&lt;", "<"},
        {"&gt;&amp;&quot;&apos;", ">&\"'"},
        {"&nbsp;", "\u00A0"},
        {"&#x41;&#X41;&#65;", "AAA"},
        {"&#x1F600;", "\U0001F600"},
        {"&#xD800;", "&#xD800;"},     // a surrogate is no character
        {"&#x110000;", "&#x110000;"}, // beyond Unicode
        {"&#99999999999;", "&#99999999999;"},
        {"&bogus;", "&bogus;"},
        {"&;", "&;"},
        {"&#;&#x;", "&#;&#x;"},
        {"&#12a;", "&#12a;"},
        {"&abcdefghi;", "&abcdefghi;"}, // name longer than eight characters
        {"a & b", "a & b"},
        {"tail &", "tail &"},
        {"&&lt;", "&<"},
        {"&amp;lt;", "&lt;"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(HighlightJS::decodeHTMLEntities(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
}

TEST(HighlightJSEngine, HighlightsCodeInTheLoadedTheme)
{
    HighlightJS engine;
    ASSERT_TRUE(engine.loadTheme(QStringLiteral("atom-one-dark.min")));
    const QString code = fixture("sample.cpp");
    const std::optional<AttributedText> text = engine.highlight(code, QStringLiteral("cpp"));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->text, code);
    expectRunsCoverText(*text);

    const qsizetype keyword = code.indexOf(QStringLiteral("template"));
    // Finds the run that contains the first character of the keyword, with the end of a run
    // exclusive. The run may begin earlier, so comparing starts alone would not do.
    const auto run = std::find_if(text->runs.cbegin(), text->runs.cend(),
                                  [&](const TextRun &r) { return r.start <= keyword && keyword < r.start + r.length; });
    ASSERT_NE(run, text->runs.cend());
    EXPECT_EQ(run->foreground, QColor(0xc6, 0x78, 0xdd)); // .hljs-keyword of the theme
}

TEST(HighlightJSEngine, KeepsEveryCharacterOfTheCode)
{
    HighlightJS engine;
    // QStringLiteral takes its length from the literal, so the NUL in the middle does not cut the
    // string and the engine has to carry it through.
    const QString code = QStringLiteral("let s = \"caf\u00e9 \U0001F600 <b>&amp;</b>\";\u0000 // \u65e5\u672c\r\nx\u2028y");
    const std::optional<AttributedText> text = engine.highlight(code, QStringLiteral("javascript"));
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->text, code);
    expectRunsCoverText(*text);
}

TEST(HighlightJSEngine, UnknownLanguageGivesNothing)
{
    HighlightJS engine;
    EXPECT_FALSE(engine.highlight(QStringLiteral("x"), QStringLiteral("no-such-language")).has_value());
    EXPECT_FALSE(engine.highlight(QStringLiteral("x"), QString()).has_value());
    // The engine stays usable after the library threw.
    EXPECT_TRUE(engine.highlight(QStringLiteral("x = 1"), QStringLiteral("python")).has_value());
}

TEST(HighlightJSEngine, ServesTheGrammarsTheLanguageIdsNeed)
{
    HighlightJS engine;
    // Only the presence of a grammar is checked, as "a = 1" is not meaningful code in all of
    // these. Some names are aliases in highlight.js, such as html for its xml grammar and toml for
    // ini.
    for (const char *name : {"toml", "html", "powershell", "objectivec", "swift", "kotlin", "csharp", "sql", "css",
                             "markdown", "yaml", "bash"})
        EXPECT_TRUE(engine.highlight(QStringLiteral("a = 1"), QString::fromUtf8(name)).has_value()) << name;
}

TEST(HighlightJSEngine, DetectsTheLanguageAutomatically)
{
    HighlightJS engine;
    const QString code = fixture("sample.rs");
    const std::optional<AutoHighlightResult> result =
        engine.highlightAuto(code, QStringList{QStringLiteral("rust"), QStringLiteral("python")});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->language, QStringLiteral("rust"));
    EXPECT_GT(result->relevance, 10);
    EXPECT_EQ(result->text.text, code);

    // Empty text with no candidate languages is still a result, not a failure. Its language is the
    // literal word "undefined", so code that tests for an empty name would miss it.
    const std::optional<AutoHighlightResult> none = engine.highlightAuto(QString(), QStringList{});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->language, QStringLiteral("undefined"));
    EXPECT_EQ(none->relevance, 0);
}

TEST(HighlightJSEngine, MissingLibraryGivesNothingAndIsNeverRetried)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("highlight.min.js"));
    // The file does not exist yet. The first highlight call tries to load the library by itself,
    // and that failure is remembered by this instance.
    HighlightJS engine(path);
    EXPECT_FALSE(engine.highlight(QStringLiteral("int x;"), QStringLiteral("cpp")).has_value());
    EXPECT_FALSE(engine.highlightAuto(QStringLiteral("int x;")).has_value());

    // The library appearing later changes nothing for this instance.
    QFile library(QString::fromLatin1(HighlightJS::kLibraryResource));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    test::writeFile(path, library.readAll());
    EXPECT_FALSE(engine.loadHighlightJS());
    EXPECT_FALSE(engine.highlight(QStringLiteral("int x;"), QStringLiteral("cpp")).has_value());
    // A new instance with the same path loads the file, which shows that the failure belongs to
    // the instance and not to the path, and that the copy is usable.
    EXPECT_TRUE(HighlightJS(path).loadHighlightJS());
}

TEST(HighlightJSEngine, ScriptWithoutHljsGivesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("broken.js"));
    // The script runs but defines no hljs and throws, so loading has to report failure without
    // letting the exception out.
    test::writeFile(path, "var notHljs = 1; throw new Error('broken');");
    HighlightJS engine(path);
    EXPECT_FALSE(engine.loadHighlightJS());
    EXPECT_FALSE(engine.highlight(QStringLiteral("x"), QStringLiteral("cpp")).has_value());
}

TEST(HighlightJSEngine, StaysOnTheThreadThatLoadedIt)
{
    HighlightJS engine;
    SerialQueue queue(QStringLiteral("test.highlight"));
    bool loadedOnQueue = false;
    std::optional<AttributedText> onQueue;
    // The first load binds the engine to the queue's thread, although the object was made on this
    // one. The later call from here must return nothing even though the library is loaded.
    queue.sync([&] {
        loadedOnQueue = engine.loadHighlightJS();
        onQueue = engine.highlight(QStringLiteral("int x = 1;"), QStringLiteral("cpp"));
    });
    EXPECT_TRUE(loadedOnQueue);
    EXPECT_TRUE(onQueue.has_value());
    // From another thread the context is never touched.
    EXPECT_FALSE(engine.highlight(QStringLiteral("int x = 1;"), QStringLiteral("cpp")).has_value());
}

TEST(HighlightJSEngine, SharedInstanceWorksOnTheHighlightQueue)
{
    std::optional<AttributedText> text;
    bool themeLoaded = false;
    // The shared instance is one per process and stays with the thread that loads it, so its first
    // use and all later ones in these tests must be on this queue. Using it directly from a test
    // would bind it to the wrong thread and break the tests that follow.
    SerialQueue::syntaxHighlight().sync([&] {
        themeLoaded = HighlightJS::shared().loadTheme(SyntaxThemeDefinition::resourceName(QStringLiteral("vs"), true));
        text = HighlightJS::shared().highlight(QStringLiteral("def f(): pass"), QStringLiteral("python"));
    });
    EXPECT_TRUE(themeLoaded);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(HighlightJS::shared().backgroundColor(), QColor(0x1e, 0x1e, 0x1e));
}

// The collector runs full collections from a timer in the highlight thread's event loop; they
// must not bring the process down while long files are highlighted again and again.
TEST(HighlightJSEngine, SurvivesTimedCollectionsWhileHighlightingLongTextsOnTheQueue)
{
    QString code;
    // The current size goes into both places of each line, so the function names differ: f0 first,
    // then f58, as the first line is 58 characters long.
    while (code.size() < 200'000)
        code += QStringLiteral("function f%1(a, b) { return a.map(x => x * %1 + \"s\" + b); }\n").arg(code.size());
    int highlighted = 0;
    for (int round = 0; round < 12; ++round) {
        SerialQueue::syntaxHighlight().sync([&] {
            if (HighlightJS::shared().highlight(code, QStringLiteral("javascript")))
                ++highlighted;
        });
        // Lets the queue's event loop run the collector's timers between requests.
        test::processEventsFor(std::chrono::milliseconds(100));
    }
    // A crash would end the process before this point. The count also catches rounds in which the
    // engine survived but returned nothing.
    EXPECT_EQ(highlighted, 12);
}
