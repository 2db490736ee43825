#pragma once

#include <QChar>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace quillet {

class HighlightJS;

// A language id ("plain", "cpp", "objective-c", ...) and how sure the detector is of it:
// 100 from a known file extension, highlight.js's relevance from the text, 10 for Markdown
// signals and 0 for plain text.
struct DetectionResult
{
    QString language;
    int confidence = 0;

    bool operator==(const DetectionResult &) const = default;
};

// Decides a tab's language id from its file name or, failing that, from its text: highlight.js
// automatic detection over a fixed subset of languages, checked against per-language minimum
// relevances and a prose test, then Markdown signals, then plain text.
//
// Detection uses a highlighter of its own, separate from the editor's, and so is confined to the
// thread that highlighter first runs on. The application detects on a thread of its own (see
// HighlightLanguageDetection).
class LanguageDetector
{
public:
    struct FenceOpener
    {
        QChar character;
        int runLength = 0;
        QString rest;
    };

    // Detection uses the given highlighter, or the detector's own one when none is given.
    explicit LanguageDetector(HighlightJS *highlighter = nullptr);

    static const LanguageDetector &shared();

    // Lower-case file extension -> language id.
    const QHash<QString, QString> &extensionMap() const;

    // The language ids the application knows, in menu order.
    static const QStringList &languages();
    // The language id of a file name's extension; none for an unknown or missing extension.
    static std::optional<QString> languageForFileName(const QString &fileName);
    static std::optional<QString> fileExtension(const std::optional<QUrl> &fileURL,
                                                const std::optional<QString> &fileName);

    DetectionResult detect(const QString &text, const std::optional<QString> &fileName = std::nullopt,
                           const std::optional<QUrl> &fileURL = std::nullopt) const;

    // Language id -> highlight.js name, for ids whose names differ; other ids are used as they are.
    static const QHash<QString, QString> &highlightJSNames();
    static const QHash<QString, QString> &highlightAliases() { return highlightJSNames(); }
    // The highlight.js name of a language id ("" for "plain").
    static QString highlightJSName(const QString &languageId);
    // highlight.js name -> language id, for names that differ.
    static const QHash<QString, QString> &appLanguageNames();

    static const QSet<QString> &excludedFromAutoDetect();
    // The highlight.js names automatic detection chooses from.
    static const QStringList &autoDetectSubset();
    static int minimumRelevance(const QString &language);

    static bool hasStrongMarkdownSyntax(const QString &text);
    static std::optional<FenceOpener> fenceOpener(QStringView line);
    // The text with fenced code (and, for strong Markdown, indented code) emptied, line for line.
    static QString blankOutCode(const QString &text, bool strongMarkdown);
    static bool looksLikeProse(const QString &text);

    // For tests of the pattern tables.
    static const QList<QRegularExpression> &markdownSyntaxPatterns();
    static const QRegularExpression &headingPattern();

private:
    HighlightJS &highlighter() const;

    HighlightJS *m_highlighter = nullptr;
};

} // namespace quillet
