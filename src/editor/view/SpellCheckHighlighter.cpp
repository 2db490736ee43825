#include "editor/view/SpellCheckHighlighter.h"

#include "editor/view/BlockText.h"
#include "editor/view/EditorTextView.h"
#include "platform/core/Strings.h"
#include "platform/scheduling/Scheduler.h"
#include "platform/spelling/SpellChecker.h"
#include "text/MarkdownLiterals.h"
#include "text/SpellingWords.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>

namespace quillet {

namespace {

// Text checked beyond the edges of the view, so lines scrolled into view are mostly marked
// already.
constexpr int kLookaround = 2000;
// Longer lines are checked only where they are in view.
constexpr int kWholeLineLength = 10'000;
// How far a word may reach beyond the part of a long line that is checked.
constexpr int kWordReach = 1000;

// What part of a line was checked, and for which generation of the highlighter's settings.
// The document drops it with the line; an edit of the line drops it too.
// A line of Markdown code has no marks; a change above it that makes it code or text (a fence
// opened or closed, a paragraph begun or ended) checks it again.
struct CheckedLine final : QTextBlockUserData
{
    CheckedLine(int generation, int from, int to, bool isCode)
        : generation(generation)
        , from(from)
        , to(to)
        , isCode(isCode)
    {
    }
    int generation;
    int from;
    int to;
    bool isCode;
};

} // namespace

SpellCheckHighlighter::SpellCheckHighlighter(EditorTextView &view, SpellChecker &checker, Scheduler &scheduler)
    : QObject(&view)
    , m_view(view)
    , m_checker(checker)
    , m_scheduler(scheduler)
{
    m_markFormat.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    m_markFormat.setProperty(EditorDocumentLayout::kSpellingMarkProperty, true);
    connect(view.document(), &QTextDocument::contentsChange, this, &SpellCheckHighlighter::documentDidChange);
    connect(&view, &QPlainTextEdit::cursorPositionChanged, this, &SpellCheckHighlighter::selectionDidChange);
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, &SpellCheckHighlighter::schedulePass);
    connect(view.horizontalScrollBar(), &QScrollBar::valueChanged, this, &SpellCheckHighlighter::schedulePass);
    connect(&checker, &SpellChecker::dictionaryChanged, this, &SpellCheckHighlighter::checkEverythingAgain);
    view.installEventFilter(this);
}

SpellCheckHighlighter::~SpellCheckHighlighter()
{
    if (m_pendingPass)
        m_pendingPass->cancel();
}

void SpellCheckHighlighter::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        checkEverythingAgain();
    else
        removeAllMarks();
}

void SpellCheckHighlighter::setMarkdown(bool markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    m_codeScan.reset();
    checkEverythingAgain();
}

void SpellCheckHighlighter::setUnderlineColor(const QColor &color)
{
    if (m_markFormat.underlineColor() == color)
        return;
    m_markFormat.setUnderlineColor(color);
    checkEverythingAgain();
}

void SpellCheckHighlighter::checkEverythingAgain()
{
    ++m_generation;
    schedulePass();
}

bool SpellCheckHighlighter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
        schedulePass();
    return QObject::eventFilter(watched, event);
}

// MARK: passes

void SpellCheckHighlighter::schedulePass()
{
    if (!m_enabled || m_pendingPass)
        return;
    m_pendingPass = m_scheduler.after(Seconds(0), this, [this] {
        m_pendingPass.reset();
        checkVisibleText();
    });
}

void SpellCheckHighlighter::checkVisibleText()
{
    // A hidden tab is checked when it is shown; the checker starts loading its dictionary on
    // the first question and says when it is ready.
    if (!m_enabled || !m_view.isVisible() || !m_checker.isReady())
        return;
    QElapsedTimer timer;
    timer.start();
    const QRect area = m_view.viewport()->rect();
    const int first = qMax(0, m_view.insertionIndexAt(area.topLeft()) - kLookaround);
    const int last = m_view.insertionIndexAt(area.bottomRight()) + kLookaround;
    QTextBlock block = m_view.document()->findBlock(first);
    MarkdownCodeLines codeLines = m_markdown ? codeLinesBefore(block) : MarkdownCodeLines();
    bool checkedAny = false;
    for (; block.isValid() && block.position() <= last; block = block.next()) {
        int from = 0;
        int to = block.length() - 1;
        if (to > kWholeLineLength) {
            from = qMax(0, first - block.position());
            to = qMin(to, last - block.position());
        }
        const bool isCode = m_markdown && codeLines.take(block.text());
        if (isUpToDate(block, from, to, isCode))
            continue;
        // Every pass checks a line at least: when finding the text in view alone used up the
        // time, a pass that then gave way at once would only start the next, which would do the
        // same, for as long as the view stays where it is.
        if (checkedAny && std::chrono::nanoseconds(timer.nsecsElapsed()) > m_passBudget) {
            schedulePass();
            return;
        }
        checkBlock(block, from, to, isCode);
        checkedAny = true;
    }
}

bool SpellCheckHighlighter::isUpToDate(const QTextBlock &block, int from, int to, bool isCode) const
{
    const auto *checked = static_cast<const CheckedLine *>(block.userData());
    return checked && checked->generation == m_generation && checked->isCode == isCode && checked->from <= from &&
           checked->to >= to;
}

MarkdownCodeLines SpellCheckHighlighter::codeLinesBefore(const QTextBlock &block)
{
    // From the line of the last question when it lies above and nothing changed above it
    // since, else from the top.
    QTextBlock line = m_view.document()->firstBlock();
    MarkdownCodeLines codeLines;
    if (m_codeScan && m_codeScan->blockNumber <= block.blockNumber()) {
        line = m_view.document()->findBlockByNumber(m_codeScan->blockNumber);
        codeLines = m_codeScan->codeLines;
    }
    for (; line.isValid() && line != block; line = line.next())
        codeLines.take(line.text());
    m_codeScan = CodeScan{block.blockNumber(), block.position(), codeLines};
    return codeLines;
}

QList<SpellingWords::Word> SpellCheckHighlighter::wordsToCheck(const QString &text, int from, int to, bool isCode) const
{
    if (isCode)
        return {};
    QList<SpellingWords::Word> words = SpellingWords::find(text, from, to);
    if (!m_markdown)
        return words;
    const QList<MarkdownLiterals::Range> literals = MarkdownLiterals::inLine(text);
    if (literals.isEmpty())
        return words;
    words.removeIf([&](const SpellingWords::Word &word) {
        return std::any_of(literals.cbegin(), literals.cend(), [&](const MarkdownLiterals::Range &literal) {
            return word.start < literal.start + literal.length && literal.start < word.start + word.length;
        });
    });
    return words;
}

void SpellCheckHighlighter::checkBlock(QTextBlock block, int from, int to, bool isCode)
{
    // A long line is read only around the part to check: a copy of all of it, at every pass,
    // costs more than checking the part. A word cut by the edge of what was read is left for a
    // pass that reaches it whole.
    const int lineLength = block.length() - 1;
    const bool wholeLine = lineLength <= kWholeLineLength;
    const int textStart = wholeLine ? 0 : qMax(0, from - kWordReach);
    const int textEnd = wholeLine ? lineLength : qMin(lineLength, to + kWordReach);
    const QString text = wholeLine ? block.text() : BlockText::slice(block, textStart, textEnd - textStart);
    QList<SpellingWords::Word> words;
    for (SpellingWords::Word word : wordsToCheck(text, from - textStart, to - textStart, isCode)) {
        if ((textStart > 0 && word.start == 0) || (textEnd < lineLength && word.start + word.length == text.size()))
            continue;
        word.start += textStart;
        words.append(word);
    }
    if (!words.isEmpty()) {
        from = qMin<int>(from, words.constFirst().start);
        to = qMax<int>(to, words.constLast().start + words.constLast().length);
    }

    QList<QTextLayout::FormatRange> marks;
    // A line checked before in this generation has the same text: only a part of it is
    // checked now, and the marks elsewhere stay.
    if (const auto *checked = static_cast<const CheckedLine *>(block.userData()); checked && checked->generation == m_generation && checked->isCode == isCode) {
        for (const auto &range : block.layout()->formats()) {
            if (EditorDocumentLayout::isSpellingMark(range) && (range.start + range.length <= from || range.start >= to))
                marks.append(range);
        }
    }
    const QTextCursor cursor = m_view.textCursor();
    const int caret = cursor.hasSelection() ? -1 : cursor.position();
    for (const SpellingWords::Word &word : words) {
        const int start = block.position() + int(word.start);
        const int end = start + int(word.length);
        if (caret >= start && caret <= end && m_typingAt >= start && m_typingAt <= end) {
            m_wordBeingTyped = {start, end};
            continue;
        }
        if (!m_checker.isCorrect(text.sliced(word.start - textStart, word.length)))
            marks.append({int(word.start), int(word.length), m_markFormat});
    }
    std::sort(marks.begin(), marks.end(), [](const auto &a, const auto &b) { return a.start < b.start; });
    m_view.documentLayout().setSpellingMarks(block, marks);
    block.setUserData(new CheckedLine(m_generation, from, to, isCode));
}

void SpellCheckHighlighter::removeAllMarks()
{
    if (m_pendingPass)
        m_pendingPass->cancel();
    m_pendingPass.reset();
    m_wordBeingTyped.reset();
    m_codeScan.reset();
    // Marks move with the text, into lines that were never checked, so every line is cleared.
    for (QTextBlock block = m_view.document()->firstBlock(); block.isValid(); block = block.next()) {
        m_view.documentLayout().setSpellingMarks(block, {});
        block.setUserData(nullptr);
    }
}

// MARK: changes

void SpellCheckHighlighter::documentDidChange(int from, int, int added)
{
    QTextDocument *document = m_view.document();
    const QTextBlock first = document->findBlock(from);
    const QTextBlock last = document->findBlock(qMin(from + added, document->characterCount() - 1));
    // What was found above the change still holds.
    if (m_codeScan && from < m_codeScan->position)
        m_codeScan.reset();
    // New lines have nothing to drop; the edited ones lose what was checked.
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        if (block.userData())
            block.setUserData(nullptr);
        if (block == last)
            break;
    }
    m_typingAt = first == last ? from + added : -1;
    m_wordBeingTyped.reset();
    schedulePass();
}

void SpellCheckHighlighter::selectionDidChange()
{
    if (!m_wordBeingTyped)
        return;
    const QTextCursor cursor = m_view.textCursor();
    const auto [start, end] = *m_wordBeingTyped;
    if (!cursor.hasSelection() && cursor.position() >= start && cursor.position() <= end)
        return;
    // The insertion point left the word: it is typed, and is checked like the rest.
    m_wordBeingTyped.reset();
    m_typingAt = -1;
    m_view.document()->findBlock(start).setUserData(nullptr);
    schedulePass();
}

// MARK: corrections

std::optional<SpellCheckHighlighter::MarkedWord> SpellCheckHighlighter::markedWordAt(int documentPosition) const
{
    const QTextBlock block = m_view.document()->findBlock(documentPosition);
    if (!block.isValid())
        return std::nullopt;
    const int offset = documentPosition - block.position();
    for (const auto &range : block.layout()->formats()) {
        if (EditorDocumentLayout::isSpellingMark(range) && offset >= range.start && offset <= range.start + range.length)
            return MarkedWord{block.position() + range.start, block.position() + range.start + range.length,
                              BlockText::slice(block, range.start, range.length)};
    }
    return std::nullopt;
}

void SpellCheckHighlighter::addCorrections(QMenu &menu, int documentPosition)
{
    if (!m_enabled)
        return;
    const std::optional<MarkedWord> word = markedWordAt(documentPosition);
    if (!word)
        return;
    QList<QAction *> actions;
    const QStringList suggestions = m_checker.suggestions(word->text).mid(0, kMaxSuggestions);
    for (const QString &suggestion : suggestions) {
        auto *action = new QAction(suggestion, &menu);
        QFont bold = action->font();
        bold.setBold(true);
        action->setFont(bold);
        connect(action, &QAction::triggered, this, [this, word = *word, suggestion] { replaceWord(word, suggestion); });
        actions.append(action);
    }
    if (suggestions.isEmpty()) {
        auto *none = new QAction(Strings::text("spelling.no_suggestions"), &menu);
        none->setEnabled(false);
        actions.append(none);
    }
    auto *add = new QAction(Strings::text("spelling.add_to_dictionary"), &menu);
    connect(add, &QAction::triggered, this, [this, text = word->text] { m_checker.addToDictionary(text); });
    actions.append(add);

    QAction *before = menu.actions().value(0);
    menu.insertActions(before, actions);
    if (before)
        menu.insertSeparator(before);
}

void SpellCheckHighlighter::replaceWord(const MarkedWord &word, const QString &replacement)
{
    QTextDocument *document = m_view.document();
    // The text may have changed while the menu was open.
    if (word.end >= document->characterCount())
        return;
    QTextCursor cursor(document);
    cursor.setPosition(word.start);
    cursor.setPosition(word.end, QTextCursor::KeepAnchor);
    if (cursor.selectedText() != word.text)
        return;
    cursor.insertText(replacement);
}

} // namespace quillet
