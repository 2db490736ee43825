/*
 * Turns source code into text with coloured runs, using highlight.js for the structure and a CSS
 * theme for the colours. When the library reports token events, they are walked over the code
 * itself; otherwise its HTML is scanned and the text rebuilt from it. Both paths keep a stack of
 * colours whose bottom entry is the theme's base and pass each stretch, in order, to one run
 * builder. Colours are copied into the runs, so a theme has to be applied before highlighting, and
 * text made earlier keeps its old colours.
 */
#include "text/HighlightJS.h"

#include "model/SyntaxThemeDefinition.h"
#include "text/HighlightLibrary.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringDecoder>

#include <algorithm>

namespace quillet {

namespace {

// The HTML scan steps over tags by these lengths without comparing their text, so they must match
// the markup the library writes to the character.
constexpr qsizetype kClosingTagLength = 7;  // </span>
constexpr qsizetype kOpeningTagPrefix = 13; // <span class="

QFont defaultCodeFont()
{
    // The font database needs a QGuiApplication. With a plain core application, or none at all,
    // the cast gives null and the font is asked for by family name instead.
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

// Gives nullopt both for a file that can't be opened and for bytes that don't decode; an empty
// file gives an empty text.
std::optional<QString> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    // A byte-order mark names the encoding; without one the sheet is UTF-8.
    QStringDecoder decoder(QStringDecoder::encodingForData(data).value_or(QStringConverter::Utf8));
    QString text = decoder(data);
    // The decoder works only when its result is converted to QString, so the error can be asked
    // for only after that.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Merges one class list over the attributes, as the theme table resolves it: the whole
// sorted combination first, then the first pair that has an entry, else every single class.
void mergeClassList(TextAttributes &attributes, QStringList classes, const ThemeDict &dict)
{
    // Keys of combinations must hold their classes in this sorted order: "hljs-title function_" is
    // looked up as "function_.hljs-title", whatever order the markup had.
    std::sort(classes.begin(), classes.end());
    if (classes.size() >= 2) {
        if (const auto it = dict.constFind(classes.join(u'.')); it != dict.cend()) {
            attributes.mergeFrom(*it);
            return;
        }
    }
    // With two classes the only pair is the whole combination, already tried above. Of a, b and c
    // the pairs are tried as a.b, a.c, b.c, and the first hit ends the search.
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
    // Merged in sorted order, so where two classes set the same colour, the later name wins.
    for (const QString &name : std::as_const(classes)) {
        if (const auto it = dict.constFind(name); it != dict.cend())
            attributes.mergeFrom(*it);
    }
}

// Rejects an empty text, and keeps signs, spaces and a second 0x prefix away from the number
// conversion that follows.
bool isDigits(QStringView text, int base)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [base](QChar c) {
        const char16_t u = c.unicode();
        const bool decimal = u >= u'0' && u <= u'9';
        return base == 16 ? decimal || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F') : decimal;
    });
}

// Takes what stands between '&' and ';'. For "#x27" the digits are "27", read in base 16 as 39,
// the apostrophe. Names are matched with their case, and an unknown one gives nullopt.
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
    // The size check keeps a lone "#" from being indexed past its end; its digits are then empty
    // and are refused, as are those of "#x".
    const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
    const QStringView digits = name.sliced(hex ? 2 : 1);
    if (!isDigits(digits, hex ? 16 : 10))
        return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, hex ? 16 : 10);
    // Refuses numbers too large for uint, those beyond the last Unicode code point, and
    // surrogates, which are no characters on their own.
    if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return static_cast<char32_t>(value);
}

// Builds the runs in text order, joining neighbours of the same colours.
class RunBuilder
{
public:
    explicit RunBuilder(AttributedText &result) : m_result(result) {}

    // Appends text to the result and colours it.
    void append(QStringView text, const TextAttributes &attributes)
    {
        const int start = static_cast<int>(m_result.text.size());
        m_result.text.append(text);
        colour(start, static_cast<int>(m_result.text.size()) - start, attributes);
    }

    // Colours the next stretch of text the result already holds.
    void colour(int start, int length, const TextAttributes &attributes)
    {
        // An empty stretch, such as an empty span's, must not leave a run of length zero between
        // two others.
        if (length <= 0)
            return;
        const QColor foreground = attributes.foreground.value_or(QColor());
        // Only the colours are compared, not the positions, so callers must pass stretches that
        // follow each other without a gap; otherwise the joined run would cover the wrong text.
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

// The class attribute highlight.js writes for a scope, split at its spaces as the markup is
// read: "title.function" is "hljs-title function_", "language:xml" is "language-xml".
QStringList scopeClasses(const QString &scope)
{
    static const QString kLanguagePrefix = QStringLiteral("language:");
    if (scope.startsWith(kLanguagePrefix))
        return (QStringLiteral("language-") + scope.sliced(kLanguagePrefix.size())).split(u' ');
    const QStringList pieces = scope.split(u'.');
    QString classes = QStringLiteral("hljs-") + pieces.first();
    // The piece at index i gets i underscores, so "title.class.inherited" becomes "hljs-title",
    // "class_" and "inherited__".
    for (qsizetype i = 1; i < pieces.size(); ++i)
        classes += u' ' + pieces[i] + QString(i, u'_');
    return classes.split(u' ');
}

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

void HighlightJS::unloadHighlightJS()
{
    m_library->unload();
}

bool HighlightJS::isHighlightJSLoaded() const
{
    return m_library->isLoaded();
}

// Only reads and parses; the colours in use stay until applyTheme() gets the result.
std::optional<HighlightJS::Theme> HighlightJS::readTheme(const QString &resourceName)
{
    // Only names from the theme table become resource paths.
    if (!isThemeResource(resourceName))
        return std::nullopt;
    const std::optional<QString> css = readText(QStringLiteral(":/themes/%1.css").arg(resourceName));
    if (!css)
        return std::nullopt;
    return parseTheme(*css);
}

// When the sheet can't be read, the theme in use stays as it was and the answer is false.
bool HighlightJS::loadTheme(const QString &resourceName)
{
    const std::optional<Theme> theme = readTheme(resourceName);
    if (theme)
        applyTheme(*theme);
    return theme.has_value();
}

HighlightJS::Theme HighlightJS::parseTheme(const QString &css)
{
    const CSSRules rules = parseThemeCSS(css);
    Theme theme{buildThemeDict(rules), std::nullopt, std::nullopt};
    const auto hljs = rules.constFind(QStringLiteral(".hljs"));
    if (hljs == rules.cend())
        return theme;
    // The shorthand "background" wins over "background-color" when the rule has both, whichever
    // the sheet wrote later.
    const auto background = hljs->contains(QStringLiteral("background")) ? hljs->constFind(QStringLiteral("background"))
                                                                         : hljs->constFind(QStringLiteral("background-color"));
    if (background != hljs->cend())
        theme.background = parseCSSColor(*background);
    if (const auto color = hljs->constFind(QStringLiteral("color")); color != hljs->cend())
        theme.foreground = parseCSSColor(*color);
    return theme;
}

void HighlightJS::applyTheme(const Theme &theme)
{
    // The table is replaced whole, so no class colour of the previous theme survives.
    m_themeDict = theme.dict;
    // Colours the sheet does not give stay those of the previous theme.
    if (theme.background)
        m_backgroundColor = *theme.background;
    if (theme.foreground)
        m_foregroundColor = *theme.foreground;
}

std::optional<AttributedText> HighlightJS::highlight(const QString &code, const QString &language)
{
    if (!m_library->hasTokenEvents()) {
        const std::optional<QString> html = m_library->highlight(code, language);
        if (!html)
            return std::nullopt;
        return attributedString(*html);
    }
    const std::optional<HighlightLibrary::Tokens> tokens = m_library->highlightTokens(code, language);
    if (!tokens)
        return std::nullopt;
    return attributedText(code, *tokens);
}

std::optional<AutoHighlightResult> HighlightJS::highlightAuto(const QString &code,
                                                              const std::optional<QStringList> &languages)
{
    if (!m_library->hasTokenEvents()) {
        std::optional<HighlightLibrary::AutoResult> result = m_library->highlightAuto(code, languages);
        if (!result)
            return std::nullopt;
        return AutoHighlightResult{std::move(result->language), result->relevance, attributedString(result->html)};
    }
    std::optional<HighlightLibrary::Tokens> tokens = m_library->highlightAutoTokens(code, languages);
    if (!tokens)
        return std::nullopt;
    std::optional<AttributedText> text = attributedText(code, *tokens);
    if (!text)
        return std::nullopt;
    // The language is moved out only here, after the text has been built from the same tokens.
    return AutoHighlightResult{std::move(tokens->language), tokens->relevance, *std::move(text)};
}

std::optional<AttributedText> HighlightJS::attributedText(const QString &code,
                                                          const HighlightLibrary::Tokens &tokens) const
{
    // What each scope adds to the colours around it, resolved once per call.
    QList<TextAttributes> scopeAttributes;
    scopeAttributes.reserve(tokens.scopes.size());
    for (const QString &scope : tokens.scopes) {
        TextAttributes added;
        // An empty scope adds no colours but still takes its place in the list, so that the
        // indexes in the events keep matching.
        if (!scope.isEmpty())
            mergeClassList(added, scopeClasses(scope), m_themeDict);
        scopeAttributes.append(added);
    }

    AttributedText result;
    result.text = code;
    result.font = m_codeFont;
    RunBuilder builder(result);
    QList<TextAttributes> open{attributes({})};
    qsizetype position = 0;
    // A positive event is a length of text, zero closes the innermost scope, and a negative one
    // opens a scope. For "int x" the events -1, 3, 0, 2 open scope 0, colour "int" with it, close
    // it and colour " x" with the base colours, ending at position 5, the size of the code.
    for (const qint32 event : tokens.events) {
        if (event > 0) {
            // Compared with what is left of the code, so no run can reach past its end; events
            // that don't fit the code discard the whole result.
            if (event > code.size() - position)
                return std::nullopt;
            builder.colour(static_cast<int>(position), event, open.last());
            position += event;
        } else if (event == 0) {
            // The base entry is never removed, so open.last() stays valid even with more closings
            // than openings.
            if (open.size() > 1)
                open.removeLast();
        } else {
            // Scopes count down from -1, since zero is taken: -1 is index 0 and -3 is index 2.
            const qsizetype scope = -1 - qsizetype(event);
            if (scope >= scopeAttributes.size())
                return std::nullopt;
            TextAttributes attributes = open.last();
            attributes.mergeFrom(scopeAttributes[scope]);
            open.append(attributes);
        }
    }
    // The events cover exactly the code the library was given.
    if (position != code.size())
        return std::nullopt;
    return result;
}

TextAttributes HighlightJS::attributes(const QList<QStringList> &classStack) const
{
    // Starts from the theme's foreground without a background, then merges outer to inner, so the
    // innermost class that sets a colour decides it. An empty stack gives the base colours both
    // highlighting paths start from.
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
    // The markup's size is enough, as tags are dropped and a decoded reference is shorter than its
    // source.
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
        // Also keeps the look at the character after '<' inside the markup.
        if (lt < 0 || lt == end - 1)
            break;

        const QChar next = markup[lt + 1];
        if (next == u'/') {
            position = lt + kClosingTagLength;
            if (open.size() > 1)
                open.removeLast();
        } else if (next == u's') {
            // Clamped because markup cut off inside a tag may end before the class list would
            // start.
            const qsizetype classStart = std::min(lt + kOpeningTagPrefix, end);
            const qsizetype quote = markup.indexOf(u"\">", classStart);
            const qsizetype classEnd = quote < 0 ? end - 1 : quote;
            // With the start clamped to the end and no closing quote, the length would come out as
            // -1; the maximum makes it an empty list.
            const QStringView classText = markup.sliced(classStart, std::max<qsizetype>(0, classEnd - classStart));
            // A copy of the enclosing span's colours, so a nested span keeps those its own classes
            // don't set, and closing it brings the outer ones back.
            TextAttributes attributes = open.last();
            mergeClassList(attributes, classText.toString().split(u' '), m_themeDict);
            open.append(attributes);
            position = quote < 0 ? end : quote + 2;
        } else {
            // Neither a closing tag nor a span: the '<' is text, and the scan goes on right behind
            // it.
            builder.append(u"<", open.last());
            position = lt + 1;
        }
    }
    return result;
}

// Decodes in a single pass and never reads its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<".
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
        // Leaves room for eight characters between '&' and ';', enough for the longest code point,
        // "#x10FFFF". A semicolon further off belongs to the text.
        if (semicolon >= 0 && semicolon - i <= 9) {
            if (const auto character = decodeReference(QStringView(text).sliced(i + 1, semicolon - i - 1))) {
                const char32_t ucs4[] = {*character};
                // A code point above U+FFFF becomes two UTF-16 units, which is why run lengths are
                // measured on the decoded text.
                decoded.append(QString::fromUcs4(ucs4, 1));
                i = semicolon + 1;
                continue;
            }
        }
        // Not a reference, so the '&' stays, and only it is passed over: in "&&lt;" the second '&'
        // is still decoded, giving "&<".
        decoded.append(u'&');
        ++i;
    }
    return decoded;
}

} // namespace quillet
