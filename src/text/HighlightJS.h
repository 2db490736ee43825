#pragma once

#include "text/AttributedText.h"
#include "text/HighlightLibrary.h"
#include "text/ThemeCSS.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quillet {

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
// language detector keeps a private one on its own thread. The library is loaded once, on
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
    // Gives the script context back (on its own thread); the next use loads the library again.
    void unloadHighlightJS();
    bool isHighlightJSLoaded() const;

    // A theme style sheet parsed: its class table, and the two colours of its ".hljs" rule.
    struct Theme
    {
        ThemeDict dict;
        std::optional<QColor> background;
        std::optional<QColor> foreground;
    };
    // One of the style sheets named in the syntax theme table (":/themes/<name>.css"), parsed
    // on any thread; none for any other name or a sheet that cannot be read.
    static std::optional<Theme> readTheme(const QString &resourceName);
    static Theme parseTheme(const QString &css);
    // Replaces the class table, and the colours the theme has.
    void applyTheme(const Theme &theme);

    // readTheme() and applyTheme(); false, changing nothing, when there is no such sheet.
    bool loadTheme(const QString &resourceName);
    // Replaces the class table; takes the two colours from the ".hljs" rule when there is one.
    void applyThemeCSS(const QString &css) { applyTheme(parseTheme(css)); }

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
    // The code coloured by the library's token events; none when they do not cover it exactly.
    std::optional<AttributedText> attributedText(const QString &code, const HighlightLibrary::Tokens &tokens) const;

    std::unique_ptr<HighlightLibrary> m_library;
    QColor m_backgroundColor;
    QColor m_foregroundColor;
    ThemeDict m_themeDict;
    QFont m_codeFont;
};

} // namespace quillet
