#pragma once

#include "editor/view/EditorDocumentLayout.h"
#include "editor/view/EditorTextStorage.h"
#include "editor/view/EditorTextViewDelegate.h"
#include "editor/view/FindBar.h"
#include "editor/view/SpellCheckHighlighter.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>

#include <functional>
#include <memory>
#include <optional>

namespace quillet {

class EditorEditing;
class NotificationCenter;
class SettingsStore;

// A range of text offsets (UTF-16 code units of the text with its original terminators).
struct TextRange
{
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const TextRange &) const = default;
};

// The text view of one editor tab: a plain-text view with the editor's typing behaviour and
// commands (see EditorEditing), clickable links and checkboxes, file drops, the current-line
// band, soft wrap and page scrolling that moves the insertion point.
//
// It is its own scroll area. The text it reports keeps the original line terminators (see
// EditorTextStorage); offsets in its public interface count UTF-16 code units of that text
// unless a name says "document position".
class EditorTextView final : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit EditorTextView(QWidget *parent = nullptr);
    EditorTextView(SettingsStore &settings, NotificationCenter &notifications, QWidget *parent = nullptr);
    ~EditorTextView() override;

    SettingsStore &settings() const { return m_settings; }

    // The tab's coordinator; held weakly.
    EditorTextViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(EditorTextViewDelegate *delegate) { m_delegate = delegate; }

    // Called by the delegate with the whole text after every change.
    std::function<void(const TabText &)> onTextChange;
    // Kept for the editor coordinator; nothing in the view reads it.
    bool isActiveTab = true;

    // The whole text, true to its original line terminators.
    const QString &text() const { return m_storage->text(); }
    qsizetype textLength() const { return m_storage->content().size(); }
    // The text as laid out, every terminator a "\n": offsets in it are document positions.
    QString documentText() const { return m_storage->documentText(); }
    // Replaces the whole text without telling the delegate (loading, reloading, remote
    // changes); clears the undo history and puts the insertion point at the start.
    void setText(const TabText &text);
    EditorTextStorage &storage() const { return *m_storage; }
    EditorDocumentLayout &documentLayout() const { return *m_layout; }

    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);
    // The same in document positions.
    void selectDocumentRange(int anchor, int position);

    // Whether list behaviour applies: the delegate's language is prose, or unknown.
    bool allowsListBehaviour() const;
    // The link text at a document position, when a detected link covers it.
    std::optional<QString> linkAt(int documentPosition) const;

    // Marks misspelled words and puts their corrections in the context menu; a child of the
    // view, or none.
    SpellCheckHighlighter *spellCheckHighlighter() const { return m_spelling; }
    void setSpellCheckHighlighter(SpellCheckHighlighter *highlighter) { m_spelling = highlighter; }

    // The inset of the text from the view's edges: horizontal on both sides, vertical at the
    // top and at the bottom of the text.
    void setTextContainerInset(QSizeF inset);
    QSizeF textContainerInset() const { return m_inset; }

    // Places or hides the band behind the line of the insertion point.
    void updateCurrentLineHighlight();
    // The band's rectangle in viewport coordinates, or none while it is hidden.
    std::optional<QRectF> currentLineRect() const;

    // Scrolls the insertion point into view now and after every change of the view's size,
    // until the user scrolls, clicks or types here. A view built hidden gets its real size only
    // once its window, its pane and the pane's dividers have been laid out, over several turns.
    void revealCursorOnceLaidOut();

    void applyWordWrap(bool wrap);
    bool wrapsLines() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    void scrollPageDown();
    void scrollPageUp();

    // Editing commands, reached from the menus and from shortcuts.
    void toggleChecklist();
    void moveSelectedLines(bool down);
    void indentCurrentLine();
    void indentSelectedLines();
    void outdentCurrentLine();
    void outdentSelectedLines();
    void duplicateLines();
    void toggleCurrentCheckbox();

    // The find bar's commands, by the desktop's text-finder tags: 1 show the find bar, 2 next
    // match, 3 previous match, 7 search for the selected text, 11 hide the bar, 12 show the bar
    // with its replace row. Other tags do nothing.
    void performFindPanelAction(int tag);
    bool isFindBarVisible() const;
    // The find bar, made on first use; null until then.
    FindBar *findBar() const { return m_findBar; }
    // Puts the find bar into the view's surroundings when it is made; without it the bar lies
    // over the top of the text.
    std::function<void(QWidget *bar)> placeFindBar;

    // Layout geometry for the line-number gutter, in viewport coordinates.
    QTextBlock firstVisibleTextBlock() const { return firstVisibleBlock(); }
    QRectF visibleBlockGeometry(const QTextBlock &block) const;
    // The document positions laid out in the viewport.
    std::pair<int, int> visibleDocumentRange() const;
    // The document position a click at the viewport point puts the insertion point at, as
    // cursorForPosition answers, but found by halving a line's visual lines instead of walking
    // them from its start: a line of megabytes has a hundred thousand of them.
    int insertionIndexAt(const QPoint &viewportPoint) const;

Q_SIGNALS:
    // After every change of the text, like the delegate's textDidChange.
    void textDidChange();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void didChangeText();
    void ensureLayoutAfterChange();
    void selectionDidChange();
    void moveInsertionPointToFirstVisibleLine();
    void showScrollBarForLongLines();
    bool openLinkAt(const QPoint &viewportPoint);
    bool toggleCheckboxAt(const QPoint &viewportPoint);
    FindBar &ensureFindBar();
    void placeFindBarOverText();

    SettingsStore &m_settings;
    NotificationCenter &m_notifications;
    QPointer<EditorTextViewDelegate> m_delegate;
    EditorDocumentLayout *m_layout = nullptr;
    std::unique_ptr<EditorTextStorage> m_storage;
    std::unique_ptr<EditorEditing> m_editing;
    QPointer<SpellCheckHighlighter> m_spelling;
    QSizeF m_inset{4, 12};
    bool m_showsBand = false;
    QRectF m_bandRect;
    bool m_settingText = false;
    bool m_revealsCursor = false;
    bool m_shown = false;
    bool m_revealsCursorWhenPainted = false;
    QPointer<FindBar> m_findBar;
};

} // namespace quillet
