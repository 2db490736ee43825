#pragma once

#include <QPointer>
#include <QString>

namespace quillet {

class EditorContentView;
class EditorTextView;
class LineNumberGutterView;
class NotificationCenter;
class Scheduler;
class SettingsStore;
class SpellChecker;
class SpellCheckHighlighter;
class SyntaxHighlightCoordinator;
class SyntaxHighlightEngine;
class TabStore;
struct TabData;

// The editor of one open text tab: its text view, the line-number gutter beside it and the
// syntax-highlight coordinator that hears the view's changes, in one content view. The state
// owns them: dropping it releases the tab's editor. (The text view scrolls itself, so there is
// no separate scroll view.)
class EditorState final
{
public:
    struct Environment
    {
        SettingsStore &settings;
        TabStore &tabStore;
        NotificationCenter &notifications;
        SyntaxHighlightEngine &highlightEngine;
        Scheduler &scheduler;
        SpellChecker &spellChecker;
    };

    // Builds and configures the editor for the tab: its text, language, cursor (the one
    // remembered since launch, else the tab's own, cut to the text), theme and highlighting.
    EditorState(const TabData &tab, const Environment &environment);
    EditorState(const EditorState &) = delete;
    EditorState &operator=(const EditorState &) = delete;
    ~EditorState();

    EditorTextView *textView() const;
    LineNumberGutterView *gutterView() const;
    SyntaxHighlightCoordinator *highlightCoordinator() const;
    EditorContentView *contentView() const;
    SpellCheckHighlighter *spellCheckHighlighter() const;

    // A text view configured from the settings, empty.
    static EditorTextView *makeTextView(SettingsStore &settings, NotificationCenter &notifications);
    // Loads the tab's text and language, and puts the insertion point at the cursor offset (in
    // UTF-16 code units, cut to the text), scrolled into view.
    static void loadText(EditorTextView &view, SyntaxHighlightCoordinator &coordinator, const TabData &tab,
                         qint64 cursorPosition);
    // Spelling is checked only in prose tabs ("plain", "markdown"), and only with the
    // "spellChecking" setting on.
    static bool checksSpelling(const QString &language, const SettingsStore &settings);
    void applySpellChecking(const QString &language);
    bool isSpellChecking() const;
    // Applies the highlight theme's colours to the view and the gutter, and the editor font's
    // sizes to the gutter.
    void applyTheme();
    // The text inset: 4 pixels beside the gutter's numbers, 12 without them; 12 above and below.
    static QSizeF textInset(bool showLineNumbers);

private:
    SettingsStore &m_settings;
    QPointer<EditorTextView> m_textView;
    QPointer<LineNumberGutterView> m_gutterView;
    QPointer<SyntaxHighlightCoordinator> m_highlightCoordinator;
    QPointer<EditorContentView> m_contentView;
    QPointer<SpellCheckHighlighter> m_spellCheckHighlighter;
};

} // namespace quillet
