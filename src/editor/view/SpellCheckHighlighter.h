#pragma once

#include "platform/scheduling/WorkItem.h"
#include "text/MarkdownCodeLines.h"
#include "text/SpellingWords.h"

#include <QObject>
#include <QTextCharFormat>

#include <chrono>
#include <optional>

class QMenu;
class QTextBlock;

namespace quillet {

class EditorTextView;
class Scheduler;
class SpellChecker;

// Marks the misspelled words of one text view with a wavy underline, and offers their
// corrections in the view's context menu.
//
// Only the text in view is checked, on the turn of the event loop after a change, a scroll or
// a resize. A line keeps its marks until its text changes, so typing in a long text checks one
// line; a pass that takes longer than a few milliseconds goes on in the next turn. The word
// being typed is not marked until the insertion point leaves it. Marks are layout formats (see
// EditorDocumentLayout): never part of the text, its undo history or its modified state.
class SpellCheckHighlighter final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxSuggestions = 5;

    // Belongs to the view; starts switched off.
    SpellCheckHighlighter(EditorTextView &view, SpellChecker &checker, Scheduler &scheduler);
    ~SpellCheckHighlighter() override;

    bool isEnabled() const { return m_enabled; }
    // On, the text in view is checked; off, every mark goes.
    void setEnabled(bool enabled);
    void setUnderlineColor(const QColor &color);
    // In a Markdown text, code, link targets and autolinks are not checked.
    void setMarkdown(bool markdown);

    // Puts the corrections of the marked word at a document position at the top of the menu:
    // its suggestions (or a note that there are none) and "Add to Dictionary". Nothing is added
    // for a word without a mark.
    void addCorrections(QMenu &menu, int documentPosition);

    // How long a pass may run before it gives way to the next turn (a few milliseconds).
    void setPassBudget(std::chrono::nanoseconds budget) { m_passBudget = budget; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct MarkedWord
    {
        int start = 0; // document positions
        int end = 0;
        QString text;
    };

    void schedulePass();
    void checkVisibleText();
    bool isUpToDate(const QTextBlock &block, int from, int to, bool isCode) const;
    // Where the lines above leave a line of a Markdown text: in code or not.
    MarkdownCodeLines codeLinesBefore(const QTextBlock &block);
    QList<SpellingWords::Word> wordsToCheck(const QString &text, int from, int to, bool isCode) const;
    void checkBlock(QTextBlock block, int from, int to, bool isCode);
    void checkEverythingAgain();
    void removeAllMarks();
    std::optional<MarkedWord> markedWordAt(int documentPosition) const;
    void replaceWord(const MarkedWord &word, const QString &replacement);
    void documentDidChange(int from, int removed, int added);
    void selectionDidChange();

    EditorTextView &m_view;
    SpellChecker &m_checker;
    Scheduler &m_scheduler;
    bool m_enabled = false;
    bool m_markdown = false;
    QTextCharFormat m_markFormat;
    // Checks made before the last switch, colour or dictionary change are stale.
    int m_generation = 0;
    std::chrono::nanoseconds m_passBudget{4'000'000};
    WorkItemPtr m_pendingPass;
    // The end of the last edit that stayed inside one line, while the insertion point has not
    // left it: the word there is being typed.
    int m_typingAt = -1;
    // The word left unmarked because it is being typed.
    std::optional<std::pair<int, int>> m_wordBeingTyped;
    // Where the lines above left a line, as last found; an edit above the line drops it.
    struct CodeScan
    {
        int blockNumber = 0;
        int position = 0;
        MarkdownCodeLines codeLines;
    };
    std::optional<CodeScan> m_codeScan;
};

} // namespace quillet
