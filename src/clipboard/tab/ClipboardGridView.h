#pragma once

#include <QListView>

#include <functional>

class QKeyEvent;

namespace quillet {

// The grid of the clipboard tab's cards. Its keys go to the clipboard view first, and the
// list's own movement of a current item never runs: the view keeps the keyboard selection.
class ClipboardGridView final : public QListView
{
    Q_OBJECT

public:
    // Around the grid's cells; each cell adds half the gap between cards around its card.
    static constexpr int kMargin = 8;

    explicit ClipboardGridView(QWidget *parent = nullptr);

    void setCardSize(const QSize &size);
    // The width the list lays its cells out in: the viewport's largest width less the room it
    // keeps for a vertical scroll bar, shown or not.
    int layoutWidth() const;

    // Answers whether it used the key.
    std::function<bool(QKeyEvent *event)> keyHandler;
    // The width changed: the card size follows.
    std::function<void()> onWidthChanged;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace quillet
