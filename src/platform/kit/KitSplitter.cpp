/*
 * Stores the divider of a two-sided splitter as a fraction and works out pixel sizes from it.
 * Setting the fraction, showing, resizing and a new layout all lead to applyFraction(); a drag
 * runs the other way, from the sizes back into the fraction. The handle draws the separator and
 * reports the mouse release, so a drag gives a run of dividerDragged signals and then one
 * dividerReleased.
 */
#include "platform/kit/KitSplitter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitterHandle>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// The space a user can grab between the sides; only a one-pixel line is drawn in it.
constexpr int HandleWidth = 5;

// Draws the separator line and tells the splitter of the mouse release, for which QSplitter has no
// signal.
class SeparatorHandle final : public QSplitterHandle
{
public:
    SeparatorHandle(Qt::Orientation orientation, KitSplitter *parent, const QColor &color)
        : QSplitterHandle(orientation, parent)
        , m_color(color)
    {
    }

    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QSplitterHandle::mouseReleaseEvent(event);
        if (auto *owner = qobject_cast<KitSplitter *>(splitter()))
            owner->finishDrag();
    }

    void paintEvent(QPaintEvent *) override
    {
        // The colour is invalid until one is set; the handle then draws no line but can still be
        // dragged.
        if (!m_color.isValid())
            return;
        QPainter painter(this);
        // Sides placed side by side are parted by an upright line; in a handle 5 pixels wide it
        // stands at x = 2.
        if (orientation() == Qt::Horizontal)
            painter.fillRect(QRect(width() / 2, 0, 1, height()), m_color);
        else
            painter.fillRect(QRect(0, height() / 2, width(), 1), m_color);
    }

private:
    QColor m_color;
};

} // namespace

KitSplitter::KitSplitter(KitSplitID id, KitOrientation orientation, QWidget *parent)
    : QSplitter(orientation == KitOrientation::Vertical ? Qt::Vertical : Qt::Horizontal, parent)
    , m_id(id)
{
    setChildrenCollapsible(false);
    setHandleWidth(HandleWidth);
    // Only a drag moves the splitter; setSizes() from applyFraction() does not come here.
    connect(this, &QSplitter::splitterMoved, this, [this] {
        takeFractionFromSizes();
        m_isDragged = true;
        Q_EMIT dividerDragged(m_fraction);
    });
}

void KitSplitter::finishDrag()
{
    // A press and release without movement is no drag and reports nothing.
    if (!m_isDragged)
        return;
    m_isDragged = false;
    Q_EMIT dividerReleased(m_fraction);
}

KitOrientation KitSplitter::kitOrientation() const
{
    return orientation() == Qt::Vertical ? KitOrientation::Vertical : KitOrientation::Horizontal;
}

void KitSplitter::setFraction(double fraction)
{
    // std::clamp would let NaN through into the stored fraction.
    if (std::isnan(fraction))
        return;
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    applyFraction();
}

void KitSplitter::applyFraction()
{
    // The fraction is kept meanwhile, and the Show event brings the splitter back here.
    if (count() != 2 || !isVisible())
        return;
    const int length = (orientation() == Qt::Horizontal ? width() : height()) - handleWidth();
    if (length <= 0)
        return;
    // At a width of 805 with a handle of 5 the length is 800, so a fraction of 0.25 gives 200 and
    // 600. Taking the second size as the remainder keeps the sum exact after rounding.
    const int first = static_cast<int>(std::lround(length * m_fraction));
    // Where a side's minimum size forces other sizes, m_fraction still holds the wanted value for
    // the next resize.
    setSizes({first, length - first});
}

void KitSplitter::setSeparatorColor(const QColor &color)
{
    // Kept for handles that createHandle() makes later, when a side is added.
    m_separatorColor = color;
    for (int i = 0; i < count(); ++i) {
        if (auto *h = dynamic_cast<SeparatorHandle *>(handle(i)))
            h->setColor(color);
    }
}

bool KitSplitter::event(QEvent *event)
{
    const bool result = QSplitter::event(event);
    // Showing and a new layout make the splitter share out its length afresh.
    if (event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest)
        applyFraction();
    return result;
}

void KitSplitter::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    applyFraction();
}

QSplitterHandle *KitSplitter::createHandle()
{
    return new SeparatorHandle(orientation(), this, m_separatorColor);
}

void KitSplitter::takeFractionFromSizes()
{
    const QList<int> s = sizes();
    // Without two sides or any length there is no share to compute, and the old fraction stays.
    if (s.size() != 2 || s[0] + s[1] <= 0)
        return;
    m_fraction = static_cast<double>(s[0]) / (s[0] + s[1]);
}

} // namespace quillet
