/*
 * Wraps the search content in a frameless tool window that paints its own background and border.
 * The mask follows the size, so each resize renews it, while a new border colour only needs a
 * repaint.
 */
#include "search/GlobalSearchPanel.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int kBorderWidth = 1;

} // namespace

GlobalSearchPanel::GlobalSearchPanel(QWidget *content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
    , m_content(content)
{
    setObjectName(QStringLiteral("globalSearchPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
    // The layout makes the content a child of the panel, which then deletes it. The margins leave
    // the border uncovered.
    layout->addWidget(content);
}

void GlobalSearchPanel::setBorderColor(const QColor &color)
{
    m_borderColor = color;
    update();
}

void GlobalSearchPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_borderColor, kBorderWidth));
    painter.setBrush(m_content->palette().color(QPalette::Window));
    // The pen is centred on the outline: a 1-pixel border inset by 0.5 stays wholly inside the
    // widget.
    const qreal inset = kBorderWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
}

void GlobalSearchPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Without a compositor a window has no see-through corners: the mask rounds them.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

} // namespace quillet
