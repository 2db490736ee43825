/*
 * Turns a tab's text, language and settings into layout formats laid on its view. A change or a
 * caller enters through rehighlightIfNeeded(), which compares against the memo of the last
 * styling, and highlight() then takes a snapshot of the view as a Request. Plain text goes
 * straight to applyStyling(); other languages wait out the debounce, pass through the engine and
 * come back to applyHighlightResult(). The generation counter ties the two ends together, since an
 * answer can arrive after the text, the language or the view has changed.
 */
#include "editor/highlight/SyntaxHighlightCoordinator.h"

#include "editor/theme/EditorFonts.h"
#include "editor/view/EditorTextView.h"
#include "model/SyntaxThemeDefinition.h"
#include "editor/view/TextDecorations.h"
#include "model/SettingsStore.h"
#include "platform/core/Log.h"
#include "platform/scheduling/Scheduler.h"
#include "text/LanguageDetector.h"

#include <QElapsedTimer>
#include <QHash>

#include <cmath>

namespace quillet {

namespace {

// In nanoseconds, so 4 ms; a slower applyWrapIndent() is logged.
constexpr qint64 kSlowStylingNanoseconds = 4'000'000;
constexpr int kDefaultFontPixelSize = 14;

} // namespace

SyntaxHighlightCoordinator::SyntaxHighlightCoordinator(QObject *parent)
    : SyntaxHighlightCoordinator({SettingsStore::shared(), SyntaxHighlightEngine::shared(), Scheduler::main()}, parent)
{
}

// Members are initialised in the order of their declaration, which puts m_settings before m_theme
// and m_theme before the two fields copied from it. loadTheme() needs m_font and the resolved
// darkness, so it can only run in the body.
SyntaxHighlightCoordinator::SyntaxHighlightCoordinator(Dependencies dependencies, QObject *parent)
    : EditorTextViewDelegate(parent)
    , m_settings(dependencies.settings)
    , m_engine(dependencies.engine)
    , m_scheduler(dependencies.scheduler)
    , m_font(monospacedSystemFont(kDefaultFontPixelSize))
    , m_theme(EditorTheme::resolve(m_settings.appearanceOverride()))
    , m_themeBackgroundColor(m_theme.background)
    , m_themeIsDark(m_theme.isDark)
{
    loadTheme();
    rehighlightIfNeeded();
}

SyntaxHighlightCoordinator::~SyntaxHighlightCoordinator()
{
    // A request that has already started still answers later; the QPointer in its callback is null
    // by then and the answer is dropped.
    cancelPending();
}

// Only stores the name. A request under way for the old language stays current until highlight()
// raises the generation.
bool SyntaxHighlightCoordinator::setLanguage(const QString &language)
{
    if (language == m_language)
        return false;
    m_language = language;
    return true;
}

bool SyntaxHighlightCoordinator::isProse() const
{
    return isProseLanguage(m_language);
}

// Covers both stages a request can be in: waiting for the debounce, or handed to the engine. It
// cannot stop one that has started; that one's answer is turned away by the generation highlight()
// raises.
void SyntaxHighlightCoordinator::cancelPending()
{
    if (m_pendingHighlight)
        m_pendingHighlight->cancel();
    m_pendingHighlight.reset();
    // A request still waiting in the engine's queue would only be dropped when it answers.
    if (m_engineRequest)
        m_engineRequest->store(true);
    m_engineRequest.reset();
}

// MARK: theme

void SyntaxHighlightCoordinator::loadTheme()
{
    // The variant follows the appearance the theme was last resolved from.
    const QString resource = SyntaxThemeDefinition::resourceName(m_settings.syntaxTheme(), m_theme.isDark);
    // Nothing here replaces the withdrawn request; updateTheme() asks for the new styling itself.
    cancelPending();
    const SyntaxHighlightEngine::ThemeColors colors = m_engine.loadTheme(resource, m_font);
    m_themeBackgroundColor = colors.background;
    if (colors.background.isValid()) {
        const QColor rgb = colors.background.toRgb();
        // Weighted brightness from 0 to 1, with green counting most. A background of (37, 37, 44)
        // gives about 0.15 and is dark, white gives 1 and is light, pure green gives 0.7152 and is
        // light too.
        m_themeIsDark = 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF() < 0.5;
    } else {
        m_themeIsDark = m_theme.isDark;
    }
    m_theme = EditorTheme{m_themeIsDark, m_themeBackgroundColor, colors.foreground};
}

void SyntaxHighlightCoordinator::updateTheme()
{
    // Must come before loadTheme(), which picks the variant by m_theme.isDark and then overwrites
    // it with the darkness measured from the loaded background.
    m_theme = EditorTheme::resolve(m_settings.appearanceOverride());
    loadTheme();
    if (m_textView && m_textView->textLength() > 0) {
        // Colours of the old theme go at once; the restyle below brings the new ones.
        applyBaseAttributes(*m_textView, m_font, m_theme.foreground);
        m_textView->documentLayout().clearColors();
    }
    // An unset memo equals no appearance, so rehighlightIfNeeded() cannot take the cleared text
    // for a styled one before applyStyling() records it again.
    m_lastAppearance.reset();
    highlight();
}

// MARK: requests

void SyntaxHighlightCoordinator::rehighlightIfNeeded()
{
    if (!m_textView)
        return;
    // A text too long to style is not built as one string for the comparison below.
    const TabText &content = m_textView->storage().content();
    const QString appearance = m_settings.appearanceOverride();
    // Exactly 200,000 code units are still styled. A request pending from before the text grew is
    // left alone; its answer fails the text comparison in applyHighlightResult().
    if (content.size() > kMaxStyledLength) {
        m_lastHighlightedText.reset();
        m_lastLanguage = m_language;
        m_lastAppearance = appearance;
        return;
    }
    // The text memo starts as an empty string but the language memo starts unset, so even an empty
    // view is styled the first time.
    if (m_lastHighlightedText == content.toString() && m_lastLanguage == m_language && m_lastAppearance == appearance)
        return;
    highlight();
}

void SyntaxHighlightCoordinator::highlight()
{
    if (!m_textView)
        return;
    EditorTextView &view = *m_textView;
    if (view.textLength() > kMaxStyledLength)
        return;
    Request request{view.text(), view.documentText(), m_language, 0, m_font, m_theme.isDark, m_theme.foreground};

    cancelPending();
    // Every styling starts a new generation, plain styling too: a request still running for an
    // earlier language must not colour the text when it comes back.
    request.generation = ++m_highlightGeneration;
    // Called before the test, not inside it: a switch to "plain" must also get there, so that the
    // record of the former language is forgotten.
    const bool givenUp = isGivenUpOn(request);
    if (m_language == QLatin1String("plain") || givenUp) {
        applyStyling(view, request, std::nullopt);
        return;
    }
    const QString engineLanguage = LanguageDetector::highlightJSName(m_language);
    // Each call to highlight() restarts the wait: edits at 0, 30 and 60 ms lead to one request, at
    // about 110 ms. The request is captured by value because the view may have changed by then.
    m_pendingHighlight = m_scheduler.after(Seconds(kDebounceSeconds), this, [this, request, engineLanguage] {
        m_pendingHighlight.reset();
        m_engineRequest = std::make_shared<std::atomic<bool>>(false);
        m_engine.highlight(request.documentText, engineLanguage, request.font, m_engineRequest,
                           [self = QPointer(this), request](SyntaxHighlightEngine::Answer answer) {
                               if (self)
                                   self->applyHighlightResult(request, answer);
                           });
    });
}

bool SyntaxHighlightCoordinator::isGivenUpOn(const Request &request)
{
    // After giving up on 5,000 characters, a text of 5,000 or more stays under the rule, and one
    // of 4,999 lifts it for good.
    if (m_givenUp && (m_givenUp->language != request.language || request.text.size() < m_givenUp->length))
        m_givenUp.reset();
    return m_givenUp.has_value();
}

void SyntaxHighlightCoordinator::applyHighlightResult(const Request &request, const SyntaxHighlightEngine::Answer &answer)
{
    // The answer of an older request must leave the handle alone, since it now belongs to a newer
    // one that may still have to be withdrawn.
    if (request.generation == m_highlightGeneration)
        m_engineRequest.reset();
    if (answer.givenUp) {
        qCInfo(lcDiagnostics, "[SyntaxHighlight] the tab stays uncoloured until its language changes or its text is shorter than %lld characters",
               static_cast<long long>(request.text.size()));
        // Recorded before highlight() is called below, which reads it through isGivenUpOn().
        m_givenUp = GivenUp{request.language, request.text.size()};
        // A newer request, waiting in the queue behind this one or still to be sent, would take as
        // long: the text is styled afresh under the rule.
        if (request.generation != m_highlightGeneration) {
            highlight();
            return;
        }
    }
    // The text is compared as well because it can change without a new generation, as when it
    // grows past kMaxStyledLength.
    if (request.generation != m_highlightGeneration || !m_textView || m_textView->text() != request.text)
        return;
    applyStyling(*m_textView, request, answer.runs);
}

// MARK: styling

void SyntaxHighlightCoordinator::applyBaseAttributes(EditorTextView &view, const QFont &font, const QColor &foreground)
{
    QFont styled = font;
    if (const double spacing = m_settings.effectiveLetterSpacing(); spacing != 0)
        styled.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    // Both would lay out or repaint the whole view, so only real changes are made.
    if (view.font() != styled)
        view.setFont(styled);
    if (foreground.isValid() && view.palette().color(QPalette::Text) != foreground) {
        QPalette palette = view.palette();
        palette.setColor(QPalette::Text, foreground);
        view.setPalette(palette);
    }
}

void SyntaxHighlightCoordinator::applyStyling(EditorTextView &view, const Request &request, const SyntaxHighlightEngine::Runs &runs)
{
    applyBaseAttributes(view, request.font, request.foreground);

    QList<FormatSpan> spans;
    const qsizetype length = request.documentText.size();
    if (runs) {
        // One format per colour: cheap to build, and quick to compare with the formats laid
        // last time, which share it.
        QHash<QRgb, QTextCharFormat> formats;
        spans.reserve(runs->size());
        for (const TextRun &run : *runs) {
            // Runs in the text colour add nothing; runs past the text are skipped.
            if (run.start + run.length > length || run.foreground == request.foreground)
                continue;
            auto format = formats.find(run.foreground.rgba());
            if (format == formats.end()) {
                format = formats.insert(run.foreground.rgba(), QTextCharFormat());
                format->setForeground(run.foreground);
            }
            spans.append({run.start, run.length, *format});
        }
    }
    if (isProse()) {
        const TextDecorations::Options options{request.isDark,
                                               request.foreground,
                                               m_settings.bulletListsEnabled(),
                                               m_settings.numberedListsEnabled(),
                                               m_settings.checklistsEnabled(),
                                               m_settings.clickableLinks()};
        spans += TextDecorations::listDecorations(request.documentText, options);
        spans += TextDecorations::linkDecorations(request.documentText, options);
        spans += TextDecorations::highlightMarks(request.documentText, options);
    }
    // The spans hold positions in documentText, not in the text the view reports, so runs and
    // decorations share one coordinate system.
    view.documentLayout().setFormatSpans(spans);
    applyWrapIndent(view, request.font);

    // Written before the signal, so a slot that calls rehighlightIfNeeded() finds this text
    // already styled and starts no second pass.
    m_lastHighlightedText = request.text;
    m_lastLanguage = m_language;
    m_lastAppearance = m_settings.appearanceOverride();
    Q_EMIT stylingApplied();
}

void SyntaxHighlightCoordinator::applyWrapIndent(EditorTextView &view, const QFont &font)
{
    QElapsedTimer timer;
    timer.start();
    const QFontMetricsF metrics(font);
    const double spaceWidth = metrics.horizontalAdvance(QLatin1Char(' '));
    const double tabWidth = m_settings.effectiveTabWidth() * spaceWidth;
    // The part of the line height beyond single spacing: at a spacing of 1.5 and a font height of
    // 16.4, 0.5 * 17 = 8.5 pixels. A spacing below 1 comes out negative and is raised to 0 below.
    const double extraSpacing = (m_settings.effectiveLineSpacing() - 1) * std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());

    WrapIndentStyle style;
    style.spaceWidth = spaceWidth;
    style.tabWidth = tabWidth;
    style.extraLineSpacing = qMax(0.0, extraSpacing);
    style.listIndent = isProse();
    style.bullets = m_settings.bulletListsEnabled();
    style.numbers = m_settings.numberedListsEnabled();
    style.checklists = m_settings.checklistsEnabled();
    view.documentLayout().setWrapIndentStyle(style);
    // The tolerance keeps rounding differences from setting the same tab stops again on every
    // styling.
    if (qAbs(view.tabStopDistance() - tabWidth) > 0.01)
        view.setTabStopDistance(tabWidth);

    if (timer.nsecsElapsed() > kSlowStylingNanoseconds) {
        qCInfo(lcDiagnostics, "[Perf] applyWrapIndent: %.1fms (%lld chars)", double(timer.nsecsElapsed()) / 1e6,
               static_cast<long long>(view.textLength()));
    }
}

// MARK: view callbacks

void SyntaxHighlightCoordinator::textDidChange(EditorTextView &view)
{
    // The callback gets the new content before any restyling starts.
    if (view.onTextChange)
        view.onTextChange(view.storage().content());
    view.updateCurrentLineHighlight();
    rehighlightIfNeeded();
}

void SyntaxHighlightCoordinator::textViewDidChangeSelection(EditorTextView &)
{
    if (m_textView)
        m_textView->updateCurrentLineHighlight();
}

} // namespace quillet
