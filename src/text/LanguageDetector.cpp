/*
 * Guesses the language of a text, from its file extension if that is known and otherwise from its
 * contents. detect() goes from cheap steps to dear ones: the extension table, Markdown patterns
 * near the start, a prose test, and last highlight.js over a fixed set of languages. A Markdown
 * signal changes the fallback answer and blanks code out of the sample, so the later steps judge
 * only what remains. Language ids and highlight.js names differ in a few cases and are translated
 * by small tables on the way in and out. Those tables and the patterns are function-local statics,
 * built once on first use.
 */
#include "text/LanguageDetector.h"

#include "model/LanguageDetection.h"
#include "platform/core/Log.h"
#include "platform/core/UnicodeText.h"
#include "text/HighlightJS.h"
#include "text/MarkdownLiterals.h"
#include "text/TextTrimming.h"

#include <algorithm>

namespace quillet {

namespace {

// Counted in UTF-16 code units, while the sample itself is cut by graphemes.
constexpr qsizetype kMarkdownScanLimit = 4000;
constexpr int kDefaultMinimumRelevance = 8;
constexpr int kLogExcerptCharacters = 80;
// The share of non-empty lines that must be long, the limit itself included: 3 long lines out of
// 10 are enough.
constexpr double kProseLongLineRatio = 0.3;
// A line is long only above this count, so from 8 words on.
constexpr int kLongLineWords = 7;

// The confidences of the two fallbacks are returned as they are and never compared with
// minimumRelevance().
const DetectionResult kMarkdownFallback{QStringLiteral("markdown"), 10};
const DetectionResult kPlainFallback{QStringLiteral("plain"), 0};

QRegularExpression pattern(const char *text)
{
    // Unicode properties so that \S treats every Unicode space as a space.
    return QRegularExpression(QString::fromUtf8(text), QRegularExpression::UseUnicodePropertiesOption);
}

// The cut acts as the end of the text: a construct that begins before the limit but needs
// characters beyond it does not match.
bool matchesWithin(const QRegularExpression &regex, const QString &text, qsizetype limit)
{
    return regex.match(QStringView(text).left(limit)).hasMatch();
}

int wordCount(QStringView line)
{
    // Only the space character separates words, and runs of spaces count once; words joined by a
    // tab count as one.
    return static_cast<int>(line.split(u' ', Qt::SkipEmptyParts).size());
}

bool isIndentedCode(QStringView line)
{
    return line.startsWith(u'\t') || line.startsWith(u"    ");
}

// The stores' table of file extensions, looked up by hash here.
const QHash<QString, QString> &extensionTable()
{
    // If an extension were listed twice, the later entry would win, as insert() replaces.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> byExtension;
        for (const auto &[extension, language] : LanguageDetection::extensionTable())
            byExtension.insert(QString::fromLatin1(extension), QString::fromLatin1(language));
        return byExtension;
    }();
    return table;
}

const QList<QRegularExpression> &markdownSignalPatterns()
{
    // Includes the heading pattern, which is enough for a signal but not, by itself, for
    // hasStrongMarkdownSyntax().
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> all = LanguageDetector::markdownSyntaxPatterns();
        all.append(LanguageDetector::headingPattern());
        return all;
    }();
    return patterns;
}

} // namespace

LanguageDetector::LanguageDetector(HighlightJS *highlighter) : m_highlighter(highlighter) {}

const LanguageDetector &LanguageDetector::shared()
{
    static const LanguageDetector detector;
    return detector;
}

HighlightJS &LanguageDetector::highlighter() const
{
    // Without a highlighter of its own, a detector uses one instance common to all such detectors.
    // HighlightJS works only on the thread that first uses it, so they must all detect on the same
    // thread.
    if (m_highlighter)
        return *m_highlighter;
    // Never destroyed, like the editor's instance: the process ends with it in use.
    static HighlightJS *detectorHighlighter = new HighlightJS;
    return *detectorHighlighter;
}

const QHash<QString, QString> &LanguageDetector::extensionMap() const
{
    return extensionTable();
}

const QStringList &LanguageDetector::languages()
{
    // autoDetectSubset() is derived from this list: an id added here also joins automatic
    // detection unless excludedFromAutoDetect() names it.
    static const QStringList ids{
        QStringLiteral("plain"),      QStringLiteral("swift"),      QStringLiteral("python"),
        QStringLiteral("javascript"), QStringLiteral("typescript"), QStringLiteral("html"),
        QStringLiteral("css"),        QStringLiteral("c"),          QStringLiteral("cpp"),
        QStringLiteral("csharp"),     QStringLiteral("json"),       QStringLiteral("markdown"),
        QStringLiteral("bash"),       QStringLiteral("zsh"),        QStringLiteral("java"),
        QStringLiteral("kotlin"),     QStringLiteral("go"),         QStringLiteral("ruby"),
        QStringLiteral("rust"),       QStringLiteral("sql"),        QStringLiteral("xml"),
        QStringLiteral("yaml"),       QStringLiteral("toml"),       QStringLiteral("objective-c"),
        QStringLiteral("php"),        QStringLiteral("powershell"),
    };
    return ids;
}

std::optional<QString> LanguageDetector::languageForFileName(const QString &fileName)
{
    return LanguageDetection::languageForFileName(fileName);
}

std::optional<QString> LanguageDetector::fileExtension(const std::optional<QUrl> &fileURL,
                                                       const std::optional<QString> &fileName)
{
    // A URL decides alone: without an extension it gives an empty string, not none, and the file
    // name is not consulted.
    if (fileURL) {
        // The path extension: what follows the last "." of the last path component, if that
        // component has one past its first character.
        const QString path = fileURL->path();
        const QString component = path.section(u'/', -1, -1, QString::SectionSkipEmpty);
        const qsizetype dot = component.lastIndexOf(u'.');
        // "/src/Main.CPP" gives "cpp" and "a.tar.gz" gives "gz"; in ".bashrc" the dot is at 0, so
        // there is no extension.
        return dot > 0 ? component.sliced(dot + 1).toLower() : QString();
    }
    if (fileName) {
        // Empty pieces are skipped, so ".bashrc" and "main." each leave one piece and give none,
        // while "main.py" leaves two and gives "py".
        const QStringList pieces = fileName->split(u'.', Qt::SkipEmptyParts);
        if (pieces.size() < 2)
            return std::nullopt;
        return pieces.last().toLower();
    }
    return std::nullopt;
}

DetectionResult LanguageDetector::detect(const QString &text, const std::optional<QString> &fileName,
                                         const std::optional<QUrl> &fileURL) const
{
    const std::optional<QString> extension = fileExtension(fileURL, fileName);
    if (extension) {
        // A known extension settles the matter with full confidence and the text is never
        // examined; an unknown one falls through to the contents.
        if (const auto it = extensionTable().constFind(*extension); it != extensionTable().cend())
            return {*it, 100};
    }

    // Bounds the cost of all later steps for long texts, and cutting by graphemes never splits a
    // character.
    QString sample = UnicodeText::leftGraphemes(text, LanguageDetection::kExaminedCharacters).toString();
    const qsizetype scanLimit = std::min(kMarkdownScanLimit, sample.size());
    const bool markdownSignal = std::any_of(
        markdownSignalPatterns().cbegin(), markdownSignalPatterns().cend(),
        [&](const QRegularExpression &regex) { return matchesWithin(regex, sample, scanLimit); });
    // Code inside a Markdown document would otherwise pull the guess towards its own language and
    // add short lines to the prose test. Indented lines go only when the syntax is strong, because
    // with headings alone the text may be a script with "#" comments.
    if (markdownSignal)
        sample = blankOutCode(sample, hasStrongMarkdownSyntax(sample));

    const DetectionResult fallback = markdownSignal ? kMarkdownFallback : kPlainFallback;
    const auto logResult = [&](const QString &language, int relevance, bool prose) {
        // Leaves before the excerpt is built, so a disabled log category costs nothing.
        if (!lcUserText().isInfoEnabled())
            return;
        QString excerpt = UnicodeText::leftGraphemes(text, kLogExcerptCharacters).toString();
        // Keeps a log entry on one line.
        excerpt.replace(u'\n', QStringLiteral("\\n"));
        qCInfo(lcUserText, "[AutoDetect] lang=%s relevance=%d prose=%d ext=%s text=\"%s\"", qUtf8Printable(language),
               relevance, prose ? 1 : 0, qUtf8Printable(extension.value_or(QStringLiteral("(none)"))),
               qUtf8Printable(excerpt));
    };
    // Prose takes the fallback whatever highlight.js would say, and its automatic detection is
    // by far the dearest step: a prose text never gets that far.
    if (looksLikeProse(sample)) {
        logResult(QStringLiteral("(not run)"), 0, true);
        return fallback;
    }
    const std::optional<AutoHighlightResult> result = highlighter().highlightAuto(sample, autoDetectSubset());
    // No result means that the library is unusable or the call failed; the text still gets an
    // answer.
    if (!result)
        return fallback;

    const QString language = appLanguageNames().value(result->language, result->language);
    logResult(language, result->relevance, false);
    // The limit depends on the language: a relevance of 9 is enough for python (8) but not for
    // swift (10), which then gives the fallback.
    if (result->relevance >= minimumRelevance(language))
        return {language, result->relevance};
    return fallback;
}

const QHash<QString, QString> &LanguageDetector::highlightJSNames()
{
    // zsh and bash share one name, so this table cannot be read backwards to an id;
    // appLanguageNames() serves that direction.
    static const QHash<QString, QString> names{
        {QStringLiteral("objective-c"), QStringLiteral("objectivec")},
        {QStringLiteral("zsh"), QStringLiteral("bash")},
        {QStringLiteral("plain"), QString()},
    };
    return names;
}

QString LanguageDetector::highlightJSName(const QString &languageId)
{
    return highlightJSNames().value(languageId, languageId);
}

const QHash<QString, QString> &LanguageDetector::appLanguageNames()
{
    static const QHash<QString, QString> names{{QStringLiteral("objectivec"), QStringLiteral("objective-c")}};
    return names;
}

const QSet<QString> &LanguageDetector::excludedFromAutoDetect()
{
    // Keeps these ids out of the highlight.js candidates only: plain and markdown are still given
    // as fallbacks.
    static const QSet<QString> excluded{
        QStringLiteral("plain"), QStringLiteral("zsh"),    QStringLiteral("sql"),    QStringLiteral("css"),
        QStringLiteral("markdown"), QStringLiteral("kotlin"), QStringLiteral("csharp"),
    };
    return excluded;
}

const QStringList &LanguageDetector::autoDetectSubset()
{
    static const QStringList subset = [] {
        QStringList names;
        for (const QString &id : languages()) {
            if (excludedFromAutoDetect().contains(id))
                continue;
            // A reverse lookup: "objective-c" finds the key "objectivec", and an id that is not in
            // the table stands for itself.
            names.append(appLanguageNames().key(id, id));
        }
        return names;
    }();
    return subset;
}

int LanguageDetector::minimumRelevance(const QString &language)
{
    static const QHash<QString, int> minimums{{QStringLiteral("swift"), 10}};
    return minimums.value(language, kDefaultMinimumRelevance);
}

const QList<QRegularExpression> &LanguageDetector::markdownSyntaxPatterns()
{
    // The patterns have no multiline option, so "^" matches only at the start of the text and
    // later lines are reached through "\n". The table row needs two columns or more: "---|---"
    // matches, while a lone "---" rule does not.
    static const QList<QRegularExpression> patterns{
        pattern(R"((?:^|\n) {0,3}(?:`{3,}|~{3,})[^\n]*)"),       // fenced code line
        pattern(R"(\*\*[^*]+\*\*)"),                            // bold text
        pattern(R"((?:^|\n)- \[[ xX]\] )"),                     // checklist item
        pattern(R"(\[[^\]]+\]\([^)]+\))"),                      // inline link
        pattern(R"(==[^=]+==)"),                                // marked text
        pattern(R"((?:^|\n)> )"),                               // block quote
        pattern(R"((?:^|\n)[ \t]*\|?[ \t]*:?-{3,}:?[ \t]*(?:\|[ \t]*:?-{3,}:?[ \t]*)+\|?)"), // table delimiter row
    };
    return patterns;
}

const QRegularExpression &LanguageDetector::headingPattern()
{
    // The space and the character after it are required, so "#include" and "#!/bin/sh" are no
    // headings, but "# note" is.
    static const QRegularExpression heading = pattern(R"((?:^|\n)#{1,6} \S)");
    return heading;
}

bool LanguageDetector::hasStrongMarkdownSyntax(const QString &text)
{
    const qsizetype limit = std::min(kMarkdownScanLimit, text.size());
    for (const QRegularExpression &regex : markdownSyntaxPatterns()) {
        if (matchesWithin(regex, text, limit))
            return true;
    }
    if (!matchesWithin(headingPattern(), text, limit))
        return false;
    // Headings look like comments in several programming languages: a prose sentence has to
    // confirm them.
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (isIndentedCode(line))
            continue;
        const QStringView trimmed = trimSpacesAndTabs(line);
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        // "Run this first." confirms the headings; "Done." has too few words and "x = f(y)" lacks
        // the closing mark. Indented lines and lines starting with "#" were skipped above, so a
        // comment cannot confirm itself.
        if (wordCount(trimmed) >= 2 && (trimmed.endsWith(u'.') || trimmed.endsWith(u'!') || trimmed.endsWith(u'?')))
            return true;
    }
    return false;
}

std::optional<LanguageDetector::FenceOpener> LanguageDetector::fenceOpener(QStringView line)
{
    qsizetype indent = 0;
    // Only spaces count as indent; a line that starts with a tab fails the fence character test
    // below.
    while (indent < line.size() && line[indent] == u' ')
        ++indent;
    if (indent >= 4 || indent == line.size())
        return std::nullopt;
    const QChar fence = line[indent];
    if (fence != u'`' && fence != u'~')
        return std::nullopt;
    qsizetype end = indent;
    while (end < line.size() && line[end] == fence)
        ++end;
    if (end - indent < 3)
        return std::nullopt;
    // For two spaces, three backticks and "swift", indent is 2 and end is 5: the length is 3 and
    // the rest is "swift".
    return FenceOpener{fence, static_cast<int>(end - indent), line.sliced(end).toString()};
}

QString LanguageDetector::blankOutCode(const QString &text, bool strongMarkdown)
{
    QStringList lines = text.split(u'\n');
    std::optional<FenceOpener> openFence;
    for (QString &line : lines) {
        const bool inFence = openFence.has_value();
        openFence = MarkdownLiterals::fenceAfter(openFence, line);
        // Testing the state before and after the line catches the fence lines too: the opener is
        // only in the second, the closer only in the first. Lines are emptied rather than removed,
        // so the others keep their positions.
        if (inFence || openFence) {
            line.clear();
        } else if (strongMarkdown && isIndentedCode(line)) {
            line.clear();
        }
    }
    return lines.join(u'\n');
}

bool LanguageDetector::looksLikeProse(const QString &text)
{
    QList<QStringView> lines;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = trimSpacesAndTabs(line);
        if (!line.isEmpty())
            lines.append(line);
    }
    // Too few lines say little about the text; this also keeps the division below away from zero.
    if (lines.size() < 3) {
        qCInfo(lcDiagnostics, "[AutoDetect] prose=NO (only %d non-empty lines, need 3+)", static_cast<int>(lines.size()));
        return false;
    }
    int longLines = 0;
    QStringList firstCounts;
    for (QStringView line : std::as_const(lines)) {
        const int words = wordCount(line);
        if (words > kLongLineWords)
            ++longLines;
        // Only for the log line below, where ten counts are enough.
        if (firstCounts.size() < 10)
            firstCounts.append(QString::number(words));
    }
    const double ratio = double(longLines) / double(lines.size());
    // With 7 lines, 2 long ones give 0.286 and are not prose, while 3 give 0.429 and are.
    const bool prose = ratio >= kProseLongLineRatio;
    qCInfo(lcDiagnostics, "[AutoDetect] prose=%s lines=%d longLines=%d ratio=%.1f%% wordCounts=%s", prose ? "YES" : "NO",
           static_cast<int>(lines.size()), longLines, ratio * 100.0, qUtf8Printable(firstCounts.join(u',')));
    return prose;
}

} // namespace quillet
