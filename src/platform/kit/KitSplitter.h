#pragma once

#include "platform/kit/KitIdentifier.h"
#include "platform/kit/KitOrientation.h"

#include <QColor>
#include <QSplitter>

namespace quillet {

// A split of two sides, each a pane or another split. It keeps its divider as a fraction of
// its length (the first side's share) and puts the divider back at that fraction whenever it
// is shown, resized or laid out again; a splitter only knows real sizes once it is on screen,
// so a position set earlier waits until then. Dragging the divider changes the fraction.
class KitSplitter final : public QSplitter
{
    Q_OBJECT

public:
    KitSplitter(KitSplitID id, KitOrientation orientation, QWidget *parent = nullptr);

    KitSplitID id() const { return m_id; }
    KitOrientation kitOrientation() const;

    double fraction() const { return m_fraction; }
    // Clamped to 0...1; anything that is not a number keeps the current fraction.
    void setFraction(double fraction);
    // Puts the divider where the fraction says, when the splitter has a real size.
    void applyFraction();

    void setSeparatorColor(const QColor &color);

    // The handle was let go: ends a drag (see dividerReleased).
    void finishDrag();

Q_SIGNALS:
    // The user moved the divider; the new fraction.
    void dividerDragged(double fraction);
    // The user let go of the divider after moving it; the fraction it was left at. Once a drag,
    // where dividerDragged comes at every step of the pointer.
    void dividerReleased(double fraction);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    QSplitterHandle *createHandle() override;

private:
    void takeFractionFromSizes();

    KitSplitID m_id;
    double m_fraction = 0.5;
    bool m_isDragged = false;
    QColor m_separatorColor;
};

} // namespace quillet
