#pragma once

#include "editor/view/TextSearch.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quillet {

class EditorTextView;
class WrappingLayout;

// The find and replace bar of one text view: searches as the user types, steps to the next or
// previous match with wrap-around, counts the matches, and replaces one match or all of them in
// one undo step. Escape hides it and gives the keyboard focus back to the text.
//
// It searches the text with its original line terminators, which is what the user sees and what
// a replacement keeps; a pattern typed on one line never spans a terminator.
class FindBar final : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(EditorTextView &view, QWidget *parent = nullptr);

    // Shows the bar with the search field focused and its text selected.
    void showFind(bool withReplace);
    // Hides the bar; the text view gets the focus when the bar held it.
    void hideBar();
    bool showsReplace() const;

    void findNext();
    void findPrevious();
    // Searches for the selected text of the view; an empty selection changes nothing.
    void useSelectionForFind();
    // Replaces the selected match, if the selection is one, and selects the next match.
    void replace();
    // Replaces every match in one undo step; returns how many.
    qsizetype replaceAll();

    void setCaseSensitive(bool caseSensitive);
    QLineEdit *searchField() const { return m_searchField; }
    QLineEdit *replaceField() const { return m_replaceField; }
    // "3 of 12", "12 matches", "No matches", or empty without a search.
    QString countText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    TextSearch search() const;
    void searchAsYouType();
    void updateCount();
    // Shows the count of a scan, after selecting its match when asked to.
    void showScan(const TextSearch::Scan &scan, bool selectMatch);
    void returnPressed();

    QPointer<EditorTextView> m_view;
    QLineEdit *m_searchField;
    QLineEdit *m_replaceField;
    QLabel *m_countLabel;
    QToolButton *m_caseButton;
    QPushButton *m_replaceButton;
    QPushButton *m_replaceAllButton;
    WrappingLayout *m_layout = nullptr;
    // Recounts after edits of the text, once typing pauses.
    QTimer m_recount;
};

} // namespace quillet
