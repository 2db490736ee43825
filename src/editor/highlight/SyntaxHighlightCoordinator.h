#pragma once

#include "editor/highlight/SyntaxHighlightEngine.h"
#include "editor/theme/EditorTheme.h"
#include "editor/view/EditorTextViewDelegate.h"
#include "platform/scheduling/WorkItem.h"

#include <QFont>
#include <QPointer>

#include <optional>

namespace quillet {

class EditorTextView;
class Scheduler;
class SettingsStore;

// Styles one editor tab and hears its text view's changes (it is the view's delegate).
//
// After each change it calls the view's text-change callback, moves the current-line band and
// restyles unless text, language and appearance are as last styled. A "plain" tab is styled at
// once; any other language is coloured by the highlighting engine 0.05 s after the last change,
// and only the newest request's result is applied, and only while the text is unchanged. Prose
// tabs ("plain", "markdown") also get their list, checkbox, link and mark decorations. Texts
// longer than 200,000 UTF-16 code units are not styled. Colours and decorations are layout
// formats: never part of the text, the undo history or the text-change callback.
//
// A highlight that the engine gives up at its time limit may run on for minutes on a core of
// its own: the tab is not highlighted again, nor is a request of it still waiting in the queue
// started, until its language changes or its text becomes shorter than the text given up on.
// Until then it is styled as plain text is, at once and without token colours.
class SyntaxHighlightCoordinator final : public EditorTextViewDelegate
{
    Q_OBJECT

public:
    struct Dependencies
    {
        SettingsStore &settings;
        SyntaxHighlightEngine &engine;
        Scheduler &scheduler;
    };

    static constexpr qsizetype kMaxStyledLength = 200'000;
    static constexpr double kDebounceSeconds = 0.05;

    explicit SyntaxHighlightCoordinator(QObject *parent = nullptr);
    explicit SyntaxHighlightCoordinator(Dependencies dependencies, QObject *parent = nullptr);
    ~SyntaxHighlightCoordinator() override;

    EditorTextView *textView() const { return m_textView; }
    void setTextView(EditorTextView *view) { m_textView = view; }

    QString language() const { return m_language; }
    // Answers whether the language changed; callers then ask for rehighlightIfNeeded().
    bool setLanguage(const QString &language);
    QFont font() const { return m_font; }
    void setFont(const QFont &font) { m_font = font; }

    const EditorTheme &theme() const { return m_theme; }
    QColor themeBackgroundColor() const { return m_themeBackgroundColor; }
    bool themeIsDark() const { return m_themeIsDark; }
    int highlightGeneration() const { return m_highlightGeneration; }

    // Re-resolves the appearance, reloads the style sheet and restyles.
    void updateTheme();
    // Loads the style sheet of the "syntaxTheme" setting for the current darkness.
    void loadTheme();
    // Restyles unless the text (the view's when none is given), the language and the
    // appearance setting are those of the last styling.
    void rehighlightIfNeeded();
    // Restyles unconditionally: plain styling at once, or an engine request.
    void highlight();
    // Sets the hanging indents, line spacing and tab stops of the view's text.
    void applyWrapIndent(EditorTextView &view, const QFont &font);

    void textDidChange(EditorTextView &view) override;
    void textViewDidChangeSelection(EditorTextView &view) override;
    std::optional<QString> languageID() const override { return m_language; }

Q_SIGNALS:
    // After a styling pass has been laid on the text.
    void stylingApplied();

private:
    struct Request
    {
        QString text;         // as the view reported it, to see whether it changed since
        QString documentText; // what is coloured: document positions
        QString language;
        int generation = 0;
        QFont font;
        bool isDark = false;
        QColor foreground;
    };

    void applyHighlightResult(const Request &request, const SyntaxHighlightEngine::Answer &answer);
    // Whether the request falls under a highlight given up: same language, and a text at least
    // as long. Forgets the given-up highlight once a request does not.
    bool isGivenUpOn(const Request &request);
    void applyStyling(EditorTextView &view, const Request &request, const SyntaxHighlightEngine::Runs &runs);
    void applyBaseAttributes(EditorTextView &view, const QFont &font, const QColor &foreground);
    void cancelPending();
    bool isProse() const;

    SettingsStore &m_settings;
    SyntaxHighlightEngine &m_engine;
    Scheduler &m_scheduler;
    QPointer<EditorTextView> m_textView;
    QString m_language = QStringLiteral("plain");
    QFont m_font;
    EditorTheme m_theme;
    QColor m_themeBackgroundColor;
    bool m_themeIsDark = false;
    WorkItemPtr m_pendingHighlight;
    // The newest request handed to the engine, until it answers.
    SyntaxHighlightEngine::Withdrawal m_engineRequest;
    int m_highlightGeneration = 0;
    struct GivenUp
    {
        QString language;
        qsizetype length = 0;
    };
    std::optional<GivenUp> m_givenUp;
    // The memo of the last styling. A text too long to style is not kept, only noted: any
    // shorter text differs from it.
    std::optional<QString> m_lastHighlightedText = QString();
    std::optional<QString> m_lastLanguage;
    std::optional<QString> m_lastAppearance;
};

} // namespace quillet
