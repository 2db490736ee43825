/*
 * Paints a small square button that stands for a tab's closable and dirty state. setMarks and
 * setColor store what the owner tells them and request a repaint, the enter and leave handlers do
 * the same for the hover flag, and paintEvent works out from that stored state whether to draw a
 * cross, a dot or nothing.
 */
#include "platform/kit/KitTabButton.h"

#include "platform/core/Strings.h"

#include <QPainter>

namespace quillet {

namespace {

constexpr int DotDiameter = 8;
constexpr int CrossHalf = 3;

} // namespace

KitTabButton::KitTabButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(Strings::text("tab_bar.close"));
    setAccessibleName(Strings::text("tab_bar.close"));
    resize(sizeHint());
}

void KitTabButton::setMarks(bool isDirty, bool isClosable)
{
    m_isDirty = isDirty;
    m_isClosable = isClosable;
    setEnabled(isClosable);
    // A dot that cannot close anything says nothing about closing.
    setToolTip(isClosable ? Strings::text("tab_bar.close") : QString());
    update();
}

void KitTabButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QSize KitTabButton::sizeHint() const
{
    return {Size, Size};
}

void KitTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Looked up at each paint, so the button follows palette changes until setColor gives it a
    // valid colour.
    const QColor color = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    const QPointF centre = QRectF(rect()).center();
    // A dirty closable tab turns from dot to cross on hover. A tab that is dirty but not closable
    // falls through to the dot, and one that is neither draws nothing.
    if (m_isClosable && (m_isHovered || !m_isDirty)) {
        if (m_isHovered) {
            QColor hover = color;
            hover.setAlphaF(0.15f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        }
        QPen pen(color, 1.4);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // At the hinted size of 16 the centre is (8, 8), so this stroke runs from (5, 5) to (11,
        // 11).
        painter.drawLine(centre + QPointF(-CrossHalf, -CrossHalf), centre + QPointF(CrossHalf, CrossHalf));
        painter.drawLine(centre + QPointF(-CrossHalf, CrossHalf), centre + QPointF(CrossHalf, -CrossHalf));
        return;
    }
    if (m_isDirty) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(centre, DotDiameter / 2.0, DotDiameter / 2.0);
    }
}

void KitTabButton::enterEvent(QEnterEvent *event)
{
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void KitTabButton::leaveEvent(QEvent *event)
{
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace quillet
