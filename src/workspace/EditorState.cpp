/*
 * Builds and holds the editor of one tab: a text view and a line number gutter inside a content
 * view, with syntax highlighting and spell checking attached. The constructor creates and connects
 * the parts, loads the tab's text and cursor, and then applies spelling and theme. Afterwards the
 * same apply methods are called again when the language or the settings change; they read the
 * shared settings each time, so no copy has to be kept in step. Colours come from the highlight
 * coordinator's theme, which must be up to date before applyTheme runs.
 */
#include "workspace/EditorState.h"

#include "editor/highlight/SyntaxHighlightCoordinator.h"
#include "editor/theme/EditorFonts.h"
#include "editor/view/EditorContentView.h"
#include "editor/view/EditorTextView.h"
#include "editor/view/LineNumberGutterView.h"
#include "editor/view/SpellCheckHighlighter.h"
#include "model/SettingsStore.h"
#include "model/TabData.h"
#include "model/TabStore.h"

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Line numbers are smaller than the text; applyTheme does the rounding.
constexpr double kGutterFontScale = 0.85;
constexpr double kGutterNumberAlpha = 0.3;
// The horizontal inset is narrower when the gutter already separates the text from the edge.
constexpr double kInsetBesideNumbers = 4;
constexpr double kInset = 12;

} // namespace

EditorState::EditorState(const TabData &tab, const Environment &environment)
    : m_settings(environment.settings)
{
    EditorTextView *view = makeTextView(m_settings, environment.notifications);
    view->applyWordWrap(m_settings.wordWrap());
    auto *gutter = new LineNumberGutterView();
    m_contentView = new EditorContentView(view, gutter);
    m_textView = view;
    m_gutterView = gutter;
    m_contentView->setShowLineNumbers(m_settings.showLineNumbers());

    // The content view is the parent, so the coordinator is destroyed along with it.
    auto *coordinator = new SyntaxHighlightCoordinator(
        {environment.settings, environment.highlightEngine, environment.scheduler}, m_contentView);
    m_highlightCoordinator = coordinator;
    coordinator->setTextView(view);
    coordinator->setFont(m_settings.editorFont());
    view->setDelegate(coordinator);
    auto *spelling = new SpellCheckHighlighter(*view, environment.spellChecker, environment.scheduler);
    m_spellCheckHighlighter = spelling;
    view->setSpellCheckHighlighter(spelling);

    // The tab's language, tab width and hanging indents are set before the text goes in, which
    // then is laid out once: a line of megabytes takes a second each time.
    coordinator->setLanguage(tab.language);
    coordinator->applyWrapIndent(*view, m_settings.editorFont());
    // The cursor remembered since launch, else the one the tab was stored with.
    loadText(*view, *coordinator, tab, environment.tabStore.cursorPositions().value(tab.id, tab.cursorPosition));
    applySpellChecking(tab.language);
    applyTheme();
    // loadText highlights only if its own setLanguage call returns true, and the language was
    // already set above. This call covers the text in either case, now with the theme applied.
    coordinator->rehighlightIfNeeded();
    // The gutter's width follows the loaded text.
    m_contentView->setShowLineNumbers(m_settings.showLineNumbers());
}

EditorState::~EditorState()
{
    // The content view holds the text view, the gutter and the highlight coordinator.
    delete m_contentView.data();
}

EditorTextView *EditorState::textView() const
{
    return m_textView;
}

LineNumberGutterView *EditorState::gutterView() const
{
    return m_gutterView;
}

SyntaxHighlightCoordinator *EditorState::highlightCoordinator() const
{
    return m_highlightCoordinator;
}

EditorContentView *EditorState::contentView() const
{
    return m_contentView;
}

SpellCheckHighlighter *EditorState::spellCheckHighlighter() const
{
    return m_spellCheckHighlighter;
}

// The view is created without a parent; the constructor passes it to the content view. Font and
// inset are set here, before there is any text to lay out.
EditorTextView *EditorState::makeTextView(SettingsStore &settings, NotificationCenter &notifications)
{
    auto *view = new EditorTextView(settings, notifications);
    view->setReadOnly(false);
    view->setFont(settings.editorFont());
    view->setTextContainerInset(textInset(settings.showLineNumbers()));
    view->setUndoRedoEnabled(true);
    view->setAutoFillBackground(true);
    return view;
}

// The text goes in before the cursor, because the position is limited to the text's length: in a
// text of 50, a stored 80 becomes 50 and -3 becomes 0.
void EditorState::loadText(EditorTextView &view, SyntaxHighlightCoordinator &coordinator, const TabData &tab,
                           qint64 cursorPosition)
{
    view.setText(tab.content);
    if (coordinator.setLanguage(tab.language))
        coordinator.rehighlightIfNeeded();
    // An offset from an edited session file may be negative: it counts as the start.
    const qint64 position = std::clamp<qint64>(cursorPosition, 0, view.textLength());
    view.setSelectedRange({position, 0});
    // Scrolling has to wait for the layout, which a view still under construction does not have.
    view.revealCursorOnceLaidOut();
}

bool EditorState::checksSpelling(const QString &language, const SettingsStore &settings)
{
    return settings.spellChecking() && isProseLanguage(language);
}

// The Markdown mode is set first, so it already matches the language when checking is switched on.
void EditorState::applySpellChecking(const QString &language)
{
    if (!m_spellCheckHighlighter)
        return;
    m_spellCheckHighlighter->setMarkdown(language == u"markdown");
    m_spellCheckHighlighter->setEnabled(checksSpelling(language, m_settings));
}

bool EditorState::isSpellChecking() const
{
    return m_spellCheckHighlighter && m_spellCheckHighlighter->isEnabled();
}

// Does nothing once the text view, gutter or highlight coordinator is gone. The spelling
// highlighter is optional and is tested separately.
void EditorState::applyTheme()
{
    if (!m_textView || !m_gutterView || !m_highlightCoordinator)
        return;
    const QColor background = m_highlightCoordinator->themeBackgroundColor();
    const QColor contrast = m_highlightCoordinator->themeIsDark() ? QColor(Qt::white) : QColor(Qt::black);
    // A theme without a valid background leaves the present colours of the view and gutter in
    // place.
    if (background.isValid()) {
        QPalette colours = m_textView->palette();
        // Both roles get the colour, so the background fill turned on in makeTextView matches the
        // text area.
        colours.setColor(QPalette::Base, background);
        colours.setColor(QPalette::Window, background);
        m_textView->setPalette(colours);
        m_gutterView->setBgColor(background);
    }
    if (m_spellCheckHighlighter)
        m_spellCheckHighlighter->setUnderlineColor(EditorTheme::spellingColor(m_highlightCoordinator->themeIsDark()));
    QColor numbers = contrast;
    // On a dark theme the numbers are white at 30 percent opacity, otherwise black at the same
    // strength.
    numbers.setAlphaF(kGutterNumberAlpha);
    m_gutterView->setLineColor(numbers);

    const QFont editorFont = m_settings.editorFont();
    // For 14 pixel text, 0.85 × 14 is 11.9, which rounds to 12. The result never falls below 1.
    m_gutterView->setLineFont(monospacedSystemFont(std::max(1, static_cast<int>(std::lround(kGutterFontScale * editorFont.pixelSize())))));
    m_gutterView->setTextFont(editorFont);
    m_gutterView->update();
}

// Gives 4 by 12 beside line numbers and 12 by 12 without them. EditorCoordinator::applySettings
// uses it too, so open and new editors get equal insets.
QSizeF EditorState::textInset(bool showLineNumbers)
{
    return {showLineNumbers ? kInsetBesideNumbers : kInset, kInset};
}

} // namespace quillet
