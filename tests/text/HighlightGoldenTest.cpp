// Our JavaScriptCore host must give exactly what highlight.js gives under node for the same
// library file and the same text: the markup of highlight(), and the language, relevance and
// markup of highlightAuto() over the detector's languages. The host runs a RegExp adapter
// before the library; node runs the library alone, and the adapter's rewriting is also
// checked on its own, pattern by pattern. The editor reads token events instead of markup:
// they must colour every text exactly as the markup does.
#include "text/HighlightJS.h"
#include "text/HighlightLibrary.h"
#include "text/LanguageDetector.h"

#include "NodeComparison.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet;

namespace {

struct Sample
{
    QString name;
    QString code;
    QString language; // highlight.js name
};

QList<Sample> samples()
{
    QList<Sample> list;
    const QDir folder(QStringLiteral(QUILLET_TEXT_FIXTURES "/highlight"));
    for (const QString &file : folder.entryList(QDir::Files, QDir::Name)) {
        const QString id = LanguageDetector::languageForFileName(file).value_or(QStringLiteral("plain"));
        // A leading byte-order mark stays, as file tabs keep it (bom-*.xml).
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        const QString code = decoder(test::readFile(folder.filePath(file)));
        list.append({file, code, LanguageDetector::highlightJSName(id)});
    }
    // Text the engine must carry through unchanged: markup characters, every plane of Unicode,
    // NUL, line and paragraph separators, carriage returns.
    list.append({QStringLiteral("characters"),
                 QStringLiteral("const s = \"<a href='x'>&amp;</a>\"; // caf\u00e9 \U0001F600 \u65e5\u672c\u0000\r\n"
                                "let t = `${s}\u2028${\"\\u00e9\"}`;\r"),
                 QStringLiteral("javascript")});
    list.append({QStringLiteral("unknown language"), QStringLiteral("x = 1"), QStringLiteral("no-such-language")});
    list.append({QStringLiteral("empty"), QString(), QStringLiteral("cpp")});
    return list;
}

} // namespace

TEST(HighlightGolden, HostMatchesHighlightJSUnderNode)
{
    const QString node = test::nodeExecutable();
    ASSERT_FALSE(node.isEmpty()) << "node is needed to run highlight.js for comparison";

    // Hand node the very library file compiled into the application.
    QTemporaryDir folder;
    const QString bundle = test::extractResource(folder, HighlightJS::kLibraryResource);
    ASSERT_FALSE(bundle.isEmpty());

    const QList<Sample> cases = samples();
    QJsonArray requests;
    for (const Sample &sample : cases) {
        requests.append(QJsonObject{{QStringLiteral("code"), sample.code},
                                    {QStringLiteral("language"), sample.language},
                                    {QStringLiteral("subset"), QJsonArray::fromStringList(LanguageDetector::autoDetectSubset())}});
    }
    const QString requestsPath = folder.filePath(QStringLiteral("requests.json"));
    test::writeFile(requestsPath, QJsonDocument(requests).toJson(QJsonDocument::Compact));

    QProcess process;
    process.start(node, {QStringLiteral(QUILLET_GOLDEN_SCRIPT), bundle, requestsPath});
    ASSERT_TRUE(quillet::test::waitForFinished(process, std::chrono::seconds(120)));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QJsonArray answers = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    ASSERT_EQ(answers.size(), cases.size());

    HighlightLibrary library{QString::fromLatin1(HighlightJS::kLibraryResource)};
    HighlightJS engine;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Sample &sample = cases[i];
        const QJsonObject expected = answers[i].toObject();
        SCOPED_TRACE(sample.name.toStdString());
        if (sample.name.startsWith(QLatin1String("bom-"))) {
            ASSERT_TRUE(sample.code.startsWith(QChar(0xFEFF)));
        }

        const std::optional<QString> html = library.highlight(sample.code, sample.language);
        if (expected.value(QStringLiteral("highlight")).isNull()) {
            EXPECT_FALSE(html.has_value());
        } else {
            ASSERT_TRUE(html.has_value());
            EXPECT_EQ(*html, expected.value(QStringLiteral("highlight")).toString());
            const std::optional<AttributedText> text = engine.highlight(sample.code, sample.language);
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(text->text, sample.code);
        }

        const QJsonObject expectedAuto = expected.value(QStringLiteral("auto")).toObject();
        const auto automatic = library.highlightAuto(sample.code, LanguageDetector::autoDetectSubset());
        ASSERT_TRUE(automatic.has_value());
        EXPECT_EQ(automatic->language, expectedAuto.value(QStringLiteral("language")).toString());
        EXPECT_EQ(automatic->relevance, expectedAuto.value(QStringLiteral("relevance")).toInt());
        EXPECT_EQ(automatic->html, expectedAuto.value(QStringLiteral("value")).toString());
    }
}

TEST(HighlightGolden, RegExpAdapterChangesNoMatch)
{
    const QString node = test::nodeExecutable();
    ASSERT_FALSE(node.isEmpty()) << "node is needed to check the adapter";
    QTemporaryDir folder;
    const QString adapter = test::extractResource(folder, HighlightLibrary::kRegExpAdapterResource);
    ASSERT_FALSE(adapter.isEmpty());

    QProcess process;
    process.start(node, {QStringLiteral(QUILLET_ADAPTER_CHECK_SCRIPT), adapter});
    ASSERT_TRUE(quillet::test::waitForFinished(process, std::chrono::seconds(60)));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QByteArray differences = process.readAllStandardOutput();
    EXPECT_EQ(QJsonDocument::fromJson(differences).array().size(), 0) << differences.toStdString();
}

TEST(HighlightGolden, TokenEventsColourAsTheMarkupDoes)
{
    const QList<Sample> cases = samples();
    QStringList languages;
    for (const QString &id : LanguageDetector::languages()) {
        if (const QString name = LanguageDetector::highlightJSName(id); !name.isEmpty() && !languages.contains(name))
            languages.append(name);
    }
    const QStringList subset = LanguageDetector::autoDetectSubset();

    // A theme that gives every class and class combination of the markup a colour of its
    // own, and some a background, so that runs only match where the structure does.
    HighlightLibrary library{QString::fromLatin1(HighlightJS::kLibraryResource)};
    QList<std::pair<Sample, std::optional<QString>>> calls; // a sample as some language, and its markup
    for (const Sample &sample : cases) {
        for (const QString &language : languages + QStringList{sample.language})
            calls.append({Sample{sample.name, sample.code, language}, library.highlight(sample.code, language)});
    }
    QStringList rules{QStringLiteral(".hljs{color:#000001;background:#000002}")};
    QSet<QString> selectors;
    static const QRegularExpression classAttribute(QStringLiteral("class=\"([^\"]*)\""));
    const auto addRule = [&](const QString &selector) {
        if (selectors.contains(selector))
            return;
        selectors.insert(selector);
        const int n = static_cast<int>(selectors.size());
        rules.append(QStringLiteral("%1{color:#%2%3}")
                         .arg(selector)
                         .arg(n * 37 + 3, 6, 16, QLatin1Char('0'))
                         .arg(n % 3 == 0 ? QStringLiteral(";background-color:#%1").arg(n * 53 + 5, 6, 16, QLatin1Char('0')) : QString()));
    };
    for (const auto &call : std::as_const(calls)) {
        for (const QRegularExpressionMatch &match : classAttribute.globalMatch(call.second.value_or(QString()))) {
            const QStringList classes = match.captured(1).split(u' ');
            for (const QString &name : classes)
                addRule(u'.' + name);
            if (classes.size() > 1)
                addRule(u'.' + classes.join(u'.'));
        }
    }
    ASSERT_GT(selectors.size(), 40);

    HighlightJS engine;
    engine.applyThemeCSS(rules.join(QString()));
    ASSERT_EQ(engine.themeDict().size(), selectors.size() + 1);
    for (const auto &[sample, html] : std::as_const(calls)) {
        SCOPED_TRACE((sample.name + QStringLiteral(" as ") + sample.language).toStdString());
        const std::optional<AttributedText> text = engine.highlight(sample.code, sample.language);
        ASSERT_EQ(text.has_value(), html.has_value()); // none for an unknown language
        if (text) {
            EXPECT_EQ(*text, engine.attributedString(*html));
        }
    }
    for (const Sample &sample : cases) {
        SCOPED_TRACE(sample.name.toStdString());
        const auto markup = library.highlightAuto(sample.code, subset);
        const std::optional<AutoHighlightResult> automatic = engine.highlightAuto(sample.code, subset);
        ASSERT_TRUE(markup.has_value());
        ASSERT_TRUE(automatic.has_value());
        EXPECT_EQ(automatic->language, markup->language);
        EXPECT_EQ(automatic->relevance, markup->relevance);
        EXPECT_EQ(automatic->text, engine.attributedString(markup->html));
    }
}
