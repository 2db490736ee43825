/*
 * Paints right-aligned line numbers level with the lines of the attached text view. Setters and
 * the view's signals only request a repaint; paintEvent then fills the background and draws what
 * visibleLabels works out afresh from the view's current block layout, so no label position is
 * kept between paints. The width is different: it changes only in setShowLineNumbers, which has to
 * be called again when the line count gains a digit or the number font changes.
 */
#include "editor/view/LineNumberGutterView.h"

#include "editor/theme/EditorFonts.h"
#include "editor/view/EditorTextView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

#include <cmath>

namespace quillet {

namespace {

constexpr int kMinColumns = 3;
constexpr double kWidthPadding = 16;
constexpr double kRightMargin = 8;
constexpr double kHiddenWidth = 1;

} // namespace

LineNumberGutterView::LineNumberGutterView(QWidget *parent)
    : QWidget(parent)
    , m_lineFont(monospacedSystemFont(11))
    , m_lineColor(palette().color(QPalette::PlaceholderText))
    , m_bgColor(palette().color(QPalette::Base))
    , m_textFont(monospacedSystemFont(13))
{
    // Qt skips erasing the background for this widget, so paintEvent must cover the whole exposed
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LineNumberGutterView::attach(EditorTextView *textView)
{
    // Without this, a view attached earlier would go on triggering repaints, and attaching the
    // same view twice would double its connections.
    if (m_textView)
        disconnect(m_textView, nullptr, this, nullptr);
    m_textView = textView;
    if (!textView)
        return;
    // Scrolling and repaints of the text, edits, and layout or size changes.
    connect(textView, &QPlainTextEdit::updateRequest, this, [this] { update(); });
    connect(textView, &QPlainTextEdit::textChanged, this, [this] { update(); });
    connect(textView, &QPlainTextEdit::blockCountChanged, this, [this] { update(); });
    update();
}

void LineNumberGutterView::setShowLineNumbers(bool show, int lineCount)
{
    m_showLineNumbers = show;
    setFixedWidth(static_cast<int>(std::ceil(show ? computeWidth(lineCount, m_lineFont) : kHiddenWidth)));
    update();
}

// One advance stands for every digit, as in a fixed-pitch font. With digits 7 pixels wide, 42
// lines give 3 * 7 + 16 = 37 and 12345 lines give 5 * 7 + 16 = 51.
double LineNumberGutterView::computeWidth(int lineCount, const QFont &font)
{
    const int digits = static_cast<int>(QString::number(lineCount).size());
    return qMax(kMinColumns, digits) * QFontMetricsF(font).horizontalAdvance(QStringLiteral("8")) + kWidthPadding;
}

int LineNumberGutterView::lineCount(QStringView text)
{
    return static_cast<int>(text.count(u'\n')) + 1;
}

void LineNumberGutterView::setLineFont(const QFont &font)
{
    m_lineFont = font;
    update();
}

void LineNumberGutterView::setLineColor(const QColor &color)
{
    m_lineColor = color;
    update();
}

void LineNumberGutterView::setBgColor(const QColor &color)
{
    m_bgColor = color;
    update();
}

void LineNumberGutterView::setTextFont(const QFont &font)
{
    m_textFont = font;
    update();
}

QList<LineNumberGutterView::Label> LineNumberGutterView::visibleLabels() const
{
    QList<Label> labels;
    if (!m_showLineNumbers || !m_textView)
        return labels;
    const EditorTextView &view = *m_textView;
    // The text scrolls inside its viewport while the gutter stays put.
    const double offset = mapFromGlobal(view.viewport()->mapToGlobal(QPointF(0, 0))).y();
    // Measured in the text font, so a number shares the baseline of its line even when it is drawn
    // at another size.
    const double ascent = QFontMetricsF(m_textFont).ascent();
    const QFontMetricsF metrics(m_lineFont);
    const auto labelAt = [&](int number, double top) {
        const QString text = QString::number(number);
        const double x = width() - metrics.horizontalAdvance(text) - kRightMargin;
        return Label{number, QPointF(x, top + offset + ascent)};
    };
    for (QTextBlock block = view.firstVisibleTextBlock(); block.isValid(); block = block.next()) {
        // A hidden block gets no label but still counts in blockNumber, so the numbers jump over
        // it.
        if (!block.isVisible())
            continue;
        const QRectF geometry = view.visibleBlockGeometry(block);
        // Blocks run downwards, so the first one below the bottom edge ends the walk.
        if (geometry.top() + offset > height())
            break;
        const QTextLayout *layout = block.layout();
        const double lineTop = layout->lineCount() > 0 ? layout->lineAt(0).y() : 0;
        labels.append(labelAt(block.blockNumber() + 1, geometry.top() + lineTop));
    }
    return labels;
}

void LineNumberGutterView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_bgColor);
    const QList<Label> labels = visibleLabels();
    if (labels.isEmpty())
        return;
    painter.setFont(m_lineFont);
    painter.setPen(m_lineColor);
    for (const Label &label : labels)
        painter.drawText(label.baseline, QString::number(label.number));
}

} // namespace quillet
