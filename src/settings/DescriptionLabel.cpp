#include "settings/DescriptionLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace quillet {

namespace {

constexpr QChar kWordJoiner(0x2060);
constexpr QChar kNoBreakSpace(0x00A0);

// The text with no line break inside a quoted phrase that fits on a line of the width: its
// spaces no-break spaces, and a word joiner after each character where a break could fall
// (after a hyphen, a slash...).
QString withPhrasesKept(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    static const QRegularExpression quoted(QStringLiteral("\"[^\"\\n]+\""));
    QString shown;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &match : quoted.globalMatch(text)) {
        shown.append(QStringView(text).mid(from, match.capturedStart() - from));
        const QString phrase = match.captured();
        if (metrics.horizontalAdvance(phrase) > width) {
            shown.append(phrase);
        } else {
            for (qsizetype at = 0; at < phrase.size(); ++at) {
                shown.append(phrase.at(at) == u' ' ? kNoBreakSpace : phrase.at(at));
                if (at + 1 < phrase.size() && !phrase.at(at).isLetterOrNumber())
                    shown.append(kWordJoiner);
            }
        }
        from = match.capturedEnd();
    }
    shown.append(QStringView(text).mid(from));
    // Line ends of the text are lines of the layout.
    return shown.replace(u'\n', QChar::LineSeparator);
}

} // namespace

DescriptionLabel::DescriptionLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
}

QSize DescriptionLabel::sizeHint() const
{
    // Until the layout has given it a width, the label's own guess.
    if (!testAttribute(Qt::WA_Resized))
        return QLabel::sizeHint();
    return {width(), heightForWidth(width())};
}

int DescriptionLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    QTextLayout layout;
    const qreal height = layOut(layout, width - margins.left() - margins.right() - 2 * margin());
    return static_cast<int>(std::ceil(height)) + margins.top() + margins.bottom() + 2 * margin();
}

qreal DescriptionLabel::layOut(QTextLayout &layout, qreal width) const
{
    const QFontMetricsF metrics(font());
    layout.setText(withPhrasesKept(text(), metrics, width));
    layout.setFont(font());
    QTextOption option(alignment());
    // A word longer than the line breaks rather than being cut off.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax<qreal>(width, 1));
        line.setPosition(QPointF(0, height));
        height += metrics.lineSpacing();
    }
    layout.endLayout();
    return text().isEmpty() ? 0 : height;
}

QStringList DescriptionLabel::shownLines() const
{
    QTextLayout layout;
    layOut(layout, contentsRect().width() - 2 * margin());
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        QString shown = layout.text().mid(line.textStart(), line.textLength());
        shown.remove(kWordJoiner).replace(kNoBreakSpace, u' ').remove(QChar::LineSeparator);
        lines.append(shown);
    }
    return lines;
}

void DescriptionLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout;
    layOut(layout, area.width());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, area.topLeft());
}

void DescriptionLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

} // namespace quillet
