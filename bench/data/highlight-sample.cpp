#include "text/HighlightJS.h"

#include "editor/SyntaxThemeDefinition.h"
#include "text/HighlightLibrary.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringDecoder>

#include <algorithm>

namespace quillet {

namespace {

constexpr qsizetype kClosingTagLength = 7;  // </span>
constexpr qsizetype kOpeningTagPrefix = 13; // <span class="

QFont defaultCodeFont()
{
    QFont font = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                     ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                     : QFont(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    return font;
}

bool isThemeResource(const QString &name)
{
    const auto themes = SyntaxThemeDefinition::all();
    return std::any_of(themes.begin(), themes.end(), [&](const SyntaxThemeDefinition &theme) {
        return theme.darkResource == name || theme.lightResource == name;
    });
}

std::optional<QString> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    // A byte-order mark names the encoding; without one the sheet is UTF-8.
    QStringDecoder decoder(QStringDecoder::encodingForData(data).value_or(QStringConverter::Utf8));
    QString text = decoder(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Merges one class list over the attributes, as the theme table resolves it: the whole
// sorted combination first, then the first pair that has an entry, else every single class.
void mergeClassList(TextAttributes &attributes, QStringList classes, const ThemeDict &dict)
{
    std::sort(classes.begin(), classes.end());
    if (classes.size() >= 2) {
        if (const auto it = dict.constFind(classes.join(u'.')); it != dict.cend()) {
            attributes.mergeFrom(*it);
            return;
        }
    }
    if (classes.size() >= 3) {
        for (qsizetype first = 0; first < classes.size(); ++first) {
            for (qsizetype second = first + 1; second < classes.size(); ++second) {
                const auto it = dict.constFind(classes[first] + u'.' + classes[second]);
                if (it != dict.cend()) {
                    attributes.mergeFrom(*it);
                    return;
                }
            }
        }
    }
    for (const QString &name : std::as_const(classes)) {
        if (const auto it = dict.constFind(name); it != dict.cend())
            attributes.mergeFrom(*it);
    }
}

bool isDigits(QStringView text, int base)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [base](QChar c) {
        const char16_t u = c.unicode();
        const bool decimal = u >= u'0' && u <= u'9';
        return base == 16 ? decimal || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F') : decimal;
    });
}

std::optional<char32_t> decodeReference(QStringView name)
{
    static const QHash<QString, char32_t> entities{
        {QStringLiteral("amp"), U'&'},  {QStringLiteral("lt"), U'<'},    {QStringLiteral("gt"), U'>'},
        {QStringLiteral("quot"), U'"'}, {QStringLiteral("apos"), U'\''}, {QStringLiteral("nbsp"), U'\u00A0'},
    };
    if (!name.startsWith(u'#')) {
        const auto it = entities.constFind(name.toString());
        return it == entities.cend() ? std::nullopt : std::optional<char32_t>(*it);
    }
    const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
    const QStringView digits = name.sliced(hex ? 2 : 1);
    if (!isDigits(digits, hex ? 16 : 10))
        return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, hex ? 16 : 10);
    if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return static_cast<char32_t>(value);
}

// Builds the runs while the markup is scanned, joining neighbours of the same colours.
class RunBuilder
{
public:
    explicit RunBuilder(AttributedText &result) : m_result(result) {}

    void append(QStringView text, const TextAttributes &attributes)
    {
        if (text.isEmpty())
            return;
        const int start = static_cast<int>(m_result.text.size());
        m_result.text.append(text);
        const int length = static_cast<int>(m_result.text.size()) - start;
        const QColor foreground = attributes.foreground.value_or(QColor());
        if (!m_result.runs.isEmpty()) {
            TextRun &last = m_result.runs.last();
            if (last.foreground == foreground && last.background == attributes.background) {
                last.length += length;
                return;
            }
        }
        m_result.runs.append(TextRun{start, length, foreground, attributes.background});
    }

private:
    AttributedText &m_result;
};

} // namespace

HighlightJS::HighlightJS() : HighlightJS(QString::fromLatin1(kLibraryResource)) {}

HighlightJS::HighlightJS(QString libraryPath)
    : m_library(std::make_unique<HighlightLibrary>(std::move(libraryPath)))
    , m_backgroundColor(Qt::black)
    , m_foregroundColor(Qt::white)
    , m_codeFont(defaultCodeFont())
{
}

HighlightJS::~HighlightJS() = default;

HighlightJS &HighlightJS::shared()
{
    // Never destroyed: its script context belongs to the highlight queue's thread, and
    // JavaScriptCore must not tear it down from the thread that runs static destructors.
    static HighlightJS *instance = new HighlightJS;
    return *instance;
}

bool HighlightJS::loadHighlightJS()
{
    return m_library->load();
}

bool HighlightJS::loadTheme(const QString &resourceName)
{
    // Only names from the theme table become resource paths.
    if (!isThemeResource(resourceName))
        return false;
    const std::optional<QString> css = readText(QStringLiteral(":/themes/%1.css").arg(resourceName));
    if (!css)
        return false;
    applyThemeCSS(*css);
    return true;
}

void HighlightJS::applyThemeCSS(const QString &css)
{
    const CSSRules rules = parseThemeCSS(css);
    m_themeDict = buildThemeDict(rules);
    const auto hljs = rules.constFind(QStringLiteral(".hljs"));
    if (hljs == rules.cend())
        return; // the previous theme's colours stay
    const auto background = hljs->contains(QStringLiteral("background")) ? hljs->constFind(QStringLiteral("background"))
                                                                         : hljs->constFind(QStringLiteral("background-color"));
    if (background != hljs->cend())
        m_backgroundColor = parseCSSColor(*background);
    if (const auto color = hljs->constFind(QStringLiteral("color")); color != hljs->cend())
        m_foregroundColor = parseCSSColor(*color);
}

std::optional<AttributedText> HighlightJS::highlight(const QString &code, const QString &language)
{
    const std::optional<QString> html = m_library->highlight(code, language);
    if (!html)
        return std::nullopt;
    return attributedString(*html);
}

std::optional<AutoHighlightResult> HighlightJS::highlightAuto(const QString &code,
                                                              const std::optional<QStringList> &languages)
{
    std::optional<HighlightLibrary::AutoResult> result = m_library->highlightAuto(code, languages);
    if (!result)
        return std::nullopt;
    return AutoHighlightResult{std::move(result->language), result->relevance, attributedString(result->html)};
}

TextAttributes HighlightJS::attributes(const QList<QStringList> &classStack) const
{
    TextAttributes attributes{m_foregroundColor, std::nullopt};
    if (const auto base = m_themeDict.constFind(QStringLiteral("hljs")); base != m_themeDict.cend())
        attributes.mergeFrom(*base);
    for (const QStringList &classes : classStack)
        mergeClassList(attributes, classes, m_themeDict);
    return attributes;
}

AttributedText HighlightJS::attributedString(const QString &html) const
{
    AttributedText result;
    result.font = m_codeFont;
    result.text.reserve(html.size());
    RunBuilder builder(result);

    // The attributes of every open span, computed once when it opens: the same merges as
    // attributes() of the whole stack, without repeating them for each run.
    QList<TextAttributes> open{attributes({})};
    const QStringView markup(html);
    const qsizetype end = markup.size();
    qsizetype position = 0;
    while (position < end) {
        const qsizetype lt = markup.indexOf(u'<', position);
        const qsizetype textEnd = lt < 0 ? end : lt;
        if (textEnd > position) {
            const QStringView text = markup.sliced(position, textEnd - position);
            if (text.contains(u'&'))
                builder.append(decodeHTMLEntities(text.toString()), open.last());
            else
                builder.append(text, open.last());
        }
        if (lt < 0 || lt == end - 1)
            break;

        const QChar next = markup[lt + 1];
        if (next == u'/') {
            position = lt + kClosingTagLength;
            if (open.size() > 1)
                open.removeLast();
        } else if (next == u's') {
            const qsizetype classStart = std::min(lt + kOpeningTagPrefix, end);
            const qsizetype quote = markup.indexOf(u"\">", classStart);
            const qsizetype classEnd = quote < 0 ? end - 1 : quote;
            const QStringView classText = markup.sliced(classStart, std::max<qsizetype>(0, classEnd - classStart));
            TextAttributes attributes = open.last();
            mergeClassList(attributes, classText.toString().split(u' '), m_themeDict);
            open.append(attributes);
            position = quote < 0 ? end : quote + 2;
        } else {
            builder.append(u"<", open.last());
            position = lt + 1;
        }
    }
    return result;
}

QString HighlightJS::decodeHTMLEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString decoded;
    decoded.reserve(text.size());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        if (text[i] != u'&') {
            decoded.append(text[i++]);
            continue;
        }
        const qsizetype semicolon = text.indexOf(u';', i + 1);
        if (semicolon >= 0 && semicolon - i <= 9) {
            if (const auto character = decodeReference(QStringView(text).sliced(i + 1, semicolon - i - 1))) {
                const char32_t ucs4[] = {*character};
                decoded.append(QString::fromUcs4(ucs4, 1));
                i = semicolon + 1;
                continue;
            }
        }
        decoded.append(u'&');
        ++i;
    }
    return decoded;
}

} // namespace quillet
#include "text/LanguageDetector.h"

#include "platform/Log.h"
#include "text/HighlightJS.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace quillet {

namespace {

constexpr int kMaximumDetectionCharacters = 20000;
constexpr qsizetype kMarkdownScanLimit = 4000;
constexpr int kDefaultMinimumRelevance = 8;
constexpr int kLogExcerptCharacters = 80;
constexpr double kProseLongLineRatio = 0.3;
constexpr int kLongLineWords = 7;

const DetectionResult kMarkdownFallback{QStringLiteral("markdown"), 10};
const DetectionResult kPlainFallback{QStringLiteral("plain"), 0};

QRegularExpression pattern(const char *text)
{
    // Unicode properties so that \S treats every Unicode space as a space.
    return QRegularExpression(QString::fromUtf8(text), QRegularExpression::UseUnicodePropertiesOption);
}

// The first `count` user-perceived characters. Only a prefix of the text is segmented, so a
// huge text costs no more than the part that is kept.
QString firstCharacters(const QString &text, int count)
{
    if (text.size() <= count)
        return text;
    qsizetype window = std::min<qsizetype>(text.size(), qsizetype(count) * 2);
    for (;;) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), window);
        int found = 0;
        qsizetype boundary = 0;
        // A boundary before the window's end is final; the one at the end may not be.
        while ((boundary = finder.toNextBoundary()) > 0 && boundary < window) {
            if (++found == count)
                return text.left(boundary);
        }
        if (window == text.size())
            return text;
        window = std::min(text.size(), window * 2);
    }
}

bool matchesWithin(const QRegularExpression &regex, const QString &text, qsizetype limit)
{
    return regex.match(QStringView(text).left(limit)).hasMatch();
}

QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

int wordCount(QStringView line)
{
    return static_cast<int>(line.split(u' ', Qt::SkipEmptyParts).size());
}

bool isIndentedCode(QStringView line)
{
    return line.startsWith(u'\t') || line.startsWith(u"    ");
}

const QHash<QString, QString> &extensionTable()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("swift"), QStringLiteral("swift")},     {QStringLiteral("py"), QStringLiteral("python")},
        {QStringLiteral("js"), QStringLiteral("javascript")},   {QStringLiteral("jsx"), QStringLiteral("javascript")},
        {QStringLiteral("ts"), QStringLiteral("typescript")},   {QStringLiteral("tsx"), QStringLiteral("typescript")},
        {QStringLiteral("html"), QStringLiteral("html")},       {QStringLiteral("htm"), QStringLiteral("html")},
        {QStringLiteral("css"), QStringLiteral("css")},         {QStringLiteral("c"), QStringLiteral("c")},
        {QStringLiteral("cpp"), QStringLiteral("cpp")},         {QStringLiteral("cc"), QStringLiteral("cpp")},
        {QStringLiteral("hpp"), QStringLiteral("cpp")},         {QStringLiteral("h"), QStringLiteral("c")},
        {QStringLiteral("cs"), QStringLiteral("csharp")},       {QStringLiteral("json"), QStringLiteral("json")},
        {QStringLiteral("md"), QStringLiteral("markdown")},     {QStringLiteral("markdown"), QStringLiteral("markdown")},
        {QStringLiteral("sh"), QStringLiteral("bash")},         {QStringLiteral("bash"), QStringLiteral("bash")},
        {QStringLiteral("zsh"), QStringLiteral("zsh")},         {QStringLiteral("java"), QStringLiteral("java")},
        {QStringLiteral("kt"), QStringLiteral("kotlin")},       {QStringLiteral("kts"), QStringLiteral("kotlin")},
        {QStringLiteral("go"), QStringLiteral("go")},           {QStringLiteral("rb"), QStringLiteral("ruby")},
        {QStringLiteral("rs"), QStringLiteral("rust")},         {QStringLiteral("sql"), QStringLiteral("sql")},
        {QStringLiteral("xml"), QStringLiteral("xml")},         {QStringLiteral("yaml"), QStringLiteral("yaml")},
        {QStringLiteral("yml"), QStringLiteral("yaml")},        {QStringLiteral("toml"), QStringLiteral("toml")},
        {QStringLiteral("m"), QStringLiteral("objective-c")},   {QStringLiteral("mm"), QStringLiteral("objective-c")},
        {QStringLiteral("php"), QStringLiteral("php")},         {QStringLiteral("ps1"), QStringLiteral("powershell")},
        {QStringLiteral("txt"), QStringLiteral("plain")},
    };
    return table;
}

const QList<QRegularExpression> &markdownSignalPatterns()
{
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
    const QStringList pieces = fileName.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    const auto it = extensionTable().constFind(pieces.last().toLower());
    if (it == extensionTable().cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> LanguageDetector::fileExtension(const std::optional<QUrl> &fileURL,
                                                       const std::optional<QString> &fileName)
{
    if (fileURL) {
        // The path extension: what follows the last "." of the last path component, if that
        // component has one past its first character.
        const QString path = fileURL->path();
        const QString component = path.section(u'/', -1, -1, QString::SectionSkipEmpty);
        const qsizetype dot = component.lastIndexOf(u'.');
        return dot > 0 ? component.sliced(dot + 1).toLower() : QString();
    }
    if (fileName) {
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
        if (const auto it = extensionTable().constFind(*extension); it != extensionTable().cend())
            return {*it, 100};
    }

    QString sample = firstCharacters(text, kMaximumDetectionCharacters);
    const qsizetype scanLimit = std::min(kMarkdownScanLimit, sample.size());
    const bool markdownSignal = std::any_of(
        markdownSignalPatterns().cbegin(), markdownSignalPatterns().cend(),
        [&](const QRegularExpression &regex) { return matchesWithin(regex, sample, scanLimit); });
    if (markdownSignal)
        sample = blankOutCode(sample, hasStrongMarkdownSyntax(sample));

    const DetectionResult fallback = markdownSignal ? kMarkdownFallback : kPlainFallback;
    const std::optional<AutoHighlightResult> result = highlighter().highlightAuto(sample, autoDetectSubset());
    if (!result)
        return fallback;

    const bool prose = looksLikeProse(sample);
    const QString language = appLanguageNames().value(result->language, result->language);
    if (lcUserText().isInfoEnabled()) {
        QString excerpt = firstCharacters(text, kLogExcerptCharacters);
        excerpt.replace(u'\n', QStringLiteral("\\n"));
        qCInfo(lcUserText, "[AutoDetect] lang=%s relevance=%d prose=%d ext=%s text=\"%s\"", qUtf8Printable(language),
               result->relevance, prose ? 1 : 0, qUtf8Printable(extension.value_or(QStringLiteral("(none)"))),
               qUtf8Printable(excerpt));
    }
    if (result->relevance >= minimumRelevance(language) && !prose)
        return {language, result->relevance};
    return fallback;
}

const QHash<QString, QString> &LanguageDetector::highlightJSNames()
{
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
        if (wordCount(trimmed) >= 2 && (trimmed.endsWith(u'.') || trimmed.endsWith(u'!') || trimmed.endsWith(u'?')))
            return true;
    }
    return false;
}

std::optional<LanguageDetector::FenceOpener> LanguageDetector::fenceOpener(QStringView line)
{
    qsizetype indent = 0;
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
    return FenceOpener{fence, static_cast<int>(end - indent), line.sliced(end).toString()};
}

QString LanguageDetector::blankOutCode(const QString &text, bool strongMarkdown)
{
    QStringList lines = text.split(u'\n');
    std::optional<FenceOpener> openFence;
    for (QString &line : lines) {
        const std::optional<FenceOpener> fence = fenceOpener(line);
        if (openFence) {
            const bool closes = fence && fence->character == openFence->character &&
                                fence->runLength >= openFence->runLength &&
                                std::all_of(fence->rest.cbegin(), fence->rest.cend(), [](QChar c) { return c.isSpace(); });
            if (closes)
                openFence.reset();
            line.clear();
        } else if (fence) {
            openFence = fence;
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
        if (firstCounts.size() < 10)
            firstCounts.append(QString::number(words));
    }
    const double ratio = double(longLines) / double(lines.size());
    const bool prose = ratio >= kProseLongLineRatio;
    qCInfo(lcDiagnostics, "[AutoDetect] prose=%s lines=%d longLines=%d ratio=%.1f%% wordCounts=%s", prose ? "YES" : "NO",
           static_cast<int>(lines.size()), longLines, ratio * 100.0, qUtf8Printable(firstCounts.join(u',')));
    return prose;
}

} // namespace quillet
#include "text/ThemeCSS.h"

#include <QRegularExpression>

#include <algorithm>

namespace quillet::ThemeCSS {

namespace {

// Only spaces and tabs: line breaks stay, which is why the bundled sheets are minified.
QStringView trimSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads hexadecimal digits as a scanner would: leading white space and a "0x" prefix are
// skipped, reading stops at the first other character, and no digit at all gives 0.
int scanHex(QStringView piece)
{
    qsizetype i = 0;
    while (i < piece.size() && piece[i].isSpace())
        ++i;
    if (i + 1 < piece.size() && piece[i] == u'0' && (piece[i + 1] == u'x' || piece[i + 1] == u'X'))
        i += 2;
    int value = 0;
    for (; i < piece.size() && hexDigit(piece[i]) >= 0; ++i)
        value = value * 16 + hexDigit(piece[i]);
    return value;
}

QColor grey()
{
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f);
}

} // namespace

CSSRules parse(const QString &css)
{
    static const QRegularExpression rulePattern(QStringLiteral("([^{}]+)\\{([^}]*)\\}"));
    CSSRules rules;
    for (const QRegularExpressionMatch &match : rulePattern.globalMatch(css)) {
        QMap<QString, QString> declarations;
        for (QStringView piece : match.capturedView(2).split(u';')) {
            const QList<QStringView> parts = piece.split(u':');
            if (parts.size() != 2)
                continue; // not a declaration, or a value holding a colon
            declarations.insert(trimSpacesAndTabs(parts[0]).toString(), trimSpacesAndTabs(parts[1]).toString());
        }
        if (declarations.isEmpty())
            continue;
        for (QStringView selector : match.capturedView(1).split(u',')) {
            selector = trimSpacesAndTabs(selector);
            if (selector.isEmpty())
                continue;
            QMap<QString, QString> &entry = rules[selector.toString()];
            for (auto it = declarations.cbegin(); it != declarations.cend(); ++it)
                entry.insert(it.key(), it.value());
        }
    }
    return rules;
}

QColor parseColor(const QString &text)
{
    const QStringView value = trimSpacesAndTabs(text);
    if (value.startsWith(u'#')) {
        const QStringView hex = value.sliced(1);
        if (hex.size() == 6)
            return QColor(scanHex(hex.sliced(0, 2)), scanHex(hex.sliced(2, 2)), scanHex(hex.sliced(4, 2)));
        if (hex.size() == 3)
            return QColor(scanHex(hex.sliced(0, 1)) * 17, scanHex(hex.sliced(1, 1)) * 17, scanHex(hex.sliced(2, 1)) * 17);
        return grey();
    }
    if (value == u"white")
        return QColor(Qt::white);
    if (value == u"black")
        return QColor(Qt::black);
    return grey();
}

std::optional<QString> selectorKey(const QString &selector)
{
    const QStringView trimmed = trimSpacesAndTabs(selector);
    if (!trimmed.startsWith(u'.'))
        return std::nullopt; // element selectors such as "code.hljs"
    const QStringView classes = trimmed.sliced(1);
    if (classes.contains(u' '))
        return std::nullopt; // descendant selectors
    QStringList names;
    for (QStringView name : classes.split(u'.'))
        names.append(name.toString());
    std::sort(names.begin(), names.end());
    return names.join(u'.');
}

ThemeDict buildThemeDict(const CSSRules &rules)
{
    ThemeDict dict;
    for (auto rule = rules.cbegin(); rule != rules.cend(); ++rule) {
        TextAttributes attributes;
        if (const auto color = rule.value().constFind(QStringLiteral("color")); color != rule.value().cend())
            attributes.foreground = parseColor(*color);
        if (const auto background = rule.value().constFind(QStringLiteral("background-color"));
            background != rule.value().cend())
            attributes.background = parseColor(*background);
        if (attributes.isEmpty())
            continue;
        const std::optional<QString> key = selectorKey(rule.key());
        if (!key)
            continue;
        dict[*key].mergeFrom(attributes);
    }
    return dict;
}

} // namespace quillet::ThemeCSS
#include "text/ScriptContext.h"

#include <jsc/jsc.h>

#include <vector>

namespace quillet {

namespace {

// Script strings cross the boundary as UTF-8 with an explicit length, so text holding NUL
// characters arrives whole in both directions.
QString fromBytes(GBytes *bytes)
{
    gsize size = 0;
    const auto *data = static_cast<const char *>(g_bytes_get_data(bytes, &size));
    return QString::fromUtf8(data, static_cast<qsizetype>(size));
}

void clearException(JSCValue *value)
{
    JSCContext *context = jsc_value_get_context(value);
    if (jsc_context_get_exception(context))
        jsc_context_clear_exception(context);
}

bool takeExceptionOf(JSCValue *value)
{
    JSCContext *context = jsc_value_get_context(value);
    if (!jsc_context_get_exception(context))
        return false;
    jsc_context_clear_exception(context);
    return true;
}

} // namespace

ScriptValue::ScriptValue(const ScriptValue &other) : m_value(other.m_value)
{
    if (m_value)
        g_object_ref(m_value);
}

ScriptValue &ScriptValue::operator=(const ScriptValue &other)
{
    ScriptValue copy(other);
    std::swap(m_value, copy.m_value);
    return *this;
}

ScriptValue &ScriptValue::operator=(ScriptValue &&other) noexcept
{
    std::swap(m_value, other.m_value);
    return *this;
}

ScriptValue::~ScriptValue()
{
    if (m_value)
        g_object_unref(m_value);
}

bool ScriptValue::isNothing() const
{
    return !m_value || jsc_value_is_undefined(m_value) || jsc_value_is_null(m_value);
}

bool ScriptValue::isObject() const
{
    return m_value && jsc_value_is_object(m_value);
}

ScriptValue ScriptValue::property(const char *name) const
{
    if (!isObject())
        return {};
    ScriptValue result(jsc_value_object_get_property(m_value, name));
    if (takeExceptionOf(m_value))
        return {};
    return result;
}

void ScriptValue::setProperty(const char *name, const ScriptValue &value) const
{
    if (!isObject() || value.isEmpty())
        return;
    jsc_value_object_set_property(m_value, name, value.get());
    clearException(m_value);
}

ScriptValue ScriptValue::invoke(const char *method, std::initializer_list<const ScriptValue *> arguments) const
{
    if (!isObject())
        return {};
    std::vector<JSCValue *> values;
    values.reserve(arguments.size());
    for (const ScriptValue *argument : arguments) {
        if (!argument || argument->isEmpty())
            return {};
        values.push_back(argument->get());
    }
    ScriptValue result(
        jsc_value_object_invoke_methodv(m_value, method, static_cast<guint>(values.size()), values.data()));
    if (takeExceptionOf(m_value))
        return {};
    return result;
}

std::optional<QString> ScriptValue::toString() const
{
    if (!m_value)
        return std::nullopt;
    GBytes *bytes = jsc_value_to_string_as_bytes(m_value);
    if (takeExceptionOf(m_value) || !bytes) {
        if (bytes)
            g_bytes_unref(bytes);
        return std::nullopt;
    }
    QString text = fromBytes(bytes);
    g_bytes_unref(bytes);
    return text;
}

int ScriptValue::toInt32() const
{
    if (!m_value)
        return 0;
    const int value = jsc_value_to_int32(m_value);
    clearException(m_value);
    return value;
}

ScriptContext::ScriptContext() : m_context(jsc_context_new()) {}

ScriptContext::~ScriptContext()
{
    if (m_context)
        g_object_unref(m_context);
}

ScriptValue ScriptContext::evaluate(const QByteArray &utf8Source, const QString &sourceName)
{
    const QByteArray uri = sourceName.toUtf8();
    ScriptValue result(jsc_context_evaluate_with_source_uri(m_context, utf8Source.constData(), utf8Source.size(),
                                                            uri.constData(), 1));
    if (jsc_context_get_exception(m_context)) {
        jsc_context_clear_exception(m_context);
        return {};
    }
    return result;
}

ScriptValue ScriptContext::global(const char *name) const
{
    return ScriptValue(jsc_context_get_value(m_context, name));
}

ScriptValue ScriptContext::string(const QString &text) const
{
    const QByteArray utf8 = text.toUtf8();
    GBytes *bytes = g_bytes_new(utf8.constData(), static_cast<gsize>(utf8.size()));
    ScriptValue value(jsc_value_new_string_from_bytes(m_context, bytes));
    g_bytes_unref(bytes);
    return value;
}

ScriptValue ScriptContext::boolean(bool value) const
{
    return ScriptValue(jsc_value_new_boolean(m_context, value));
}

ScriptValue ScriptContext::object() const
{
    return ScriptValue(jsc_value_new_object(m_context, nullptr, nullptr));
}

ScriptValue ScriptContext::stringArray(const QStringList &strings) const
{
    std::vector<QByteArray> utf8;
    utf8.reserve(static_cast<size_t>(strings.size()));
    std::vector<const char *> pointers;
    pointers.reserve(static_cast<size_t>(strings.size()) + 1);
    for (const QString &string : strings) {
        utf8.push_back(string.toUtf8());
        pointers.push_back(utf8.back().constData());
    }
    pointers.push_back(nullptr);
    return ScriptValue(jsc_value_new_array_from_strv(m_context, pointers.data()));
}

} // namespace quillet
#pragma once

#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class QObject;

namespace quillet {

// A serial background queue: one thread of its own runs the submitted work one item at a time,
// in the order of submission. Objects that must stay on one thread (a script context) are
// created by work running on the queue and used only there.
class SerialQueue final
{
public:
    explicit SerialQueue(const QString &label);
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;
    // Runs the work already submitted, then ends the thread.
    ~SerialQueue();

    QString label() const { return m_label; }

    // Queues the work and returns at once.
    void async(std::function<void()> work);
    // Runs the work on the queue after everything submitted before, and waits for it. Called
    // from the queue itself, it runs the work at once instead of waiting for itself.
    void sync(const std::function<void()> &work);

    // Whether the caller runs on this queue's thread.
    bool isCurrent() const;

    // The editor's queue for syntax highlighting, "Quillet.SyntaxHighlight". It is never torn
    // down: work submitted while the application quits still runs.
    static SerialQueue &syntaxHighlight();

private:
    QString m_label;
    QThread m_thread;
    std::unique_ptr<QObject> m_worker;
};

} // namespace quillet
#pragma once

#include "text/AttributedText.h"
#include "text/ThemeCSS.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillet {

class HighlightLibrary;

// The best guess of highlight.js's automatic detection.
struct AutoHighlightResult
{
    QString language; // a highlight.js name; "undefined" when the library gave none
    int relevance = 0;
    AttributedText text;
};

// Colours code with highlight.js, run in a JavaScriptCore context of its own, and reads the
// library's theme style sheets.
//
// An instance is confined to one thread: its script context is created on the thread that
// first uses the library and is only ever used there (calls from another thread give no
// result). The shared instance serves the editor on the "Quillet.SyntaxHighlight" queue; the
// language detector keeps a private one on the main thread. The library is loaded once, on
// first use; a failed load is never retried. Nothing here throws: failures give no result.
class HighlightJS
{
public:
    // The bundled library (highlight.js with the extra grammars Quillet ships).
    static constexpr const char *kLibraryResource = ":/highlight/highlight.min.js";

    HighlightJS();
    // For tests: loads the library from another file or resource path.
    explicit HighlightJS(QString libraryPath);
    HighlightJS(const HighlightJS &) = delete;
    HighlightJS &operator=(const HighlightJS &) = delete;
    ~HighlightJS();

    // The editor's instance, created on first use and kept for the life of the process.
    static HighlightJS &shared();

    // Loads highlight.js on the first call; answers whether it is usable.
    bool loadHighlightJS();

    // Loads one of the style sheets named in the syntax theme table (":/themes/<name>.css").
    // Any other name, or a sheet that cannot be read, answers false and changes nothing.
    bool loadTheme(const QString &resourceName);
    // Replaces the class table; takes the two colours from the ".hljs" rule when there is one.
    void applyThemeCSS(const QString &css);

    // The code coloured as the highlight.js language (a highlight.js name, not a language id);
    // none for an unknown language or when the library is unusable.
    std::optional<AttributedText> highlight(const QString &code, const QString &language);
    // Automatic detection, over every language or over the given highlight.js names.
    std::optional<AutoHighlightResult> highlightAuto(const QString &code,
                                                     const std::optional<QStringList> &languages = std::nullopt);

    // highlight.js markup (text and nested <span class="...">) to coloured runs.
    AttributedText attributedString(const QString &html) const;
    // The colours of text inside the given stack of class lists, outermost first.
    TextAttributes attributes(const QList<QStringList> &classStack) const;

    static CSSRules parseThemeCSS(const QString &css) { return ThemeCSS::parse(css); }
    static QColor parseCSSColor(const QString &text) { return ThemeCSS::parseColor(text); }
    static std::optional<QString> selectorKey(const QString &selector) { return ThemeCSS::selectorKey(selector); }
    static ThemeDict buildThemeDict(const CSSRules &rules) { return ThemeCSS::buildThemeDict(rules); }
    static QString decodeHTMLEntities(const QString &text);

    // The loaded theme's background and text colours: black and white before any theme.
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor foregroundColor() const { return m_foregroundColor; }
    // Colours per highlight.js class (or sorted class combination such as "class_.hljs-title").
    const ThemeDict &themeDict() const { return m_themeDict; }

    // The font of every run; the monospaced system font at 14 px until set.
    QFont codeFont() const { return m_codeFont; }
    void setCodeFont(const QFont &font) { m_codeFont = font; }

private:
    std::unique_ptr<HighlightLibrary> m_library;
    QColor m_backgroundColor;
    QColor m_foregroundColor;
    ThemeDict m_themeDict;
    QFont m_codeFont;
};

} // namespace quillet
