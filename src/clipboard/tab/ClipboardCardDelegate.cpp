/*
 * Paints each clipboard card from two sources: the model's entry for the row and one Look shared
 * by all cards, which the view must set before painting. The static rectangles are all derived
 * from the card's own rectangle through the bottom row, and the view's click handling uses the
 * same ones, so what is drawn and what is hit stay in step. A paint fills the background, then
 * draws the text or image preview, then the bottom row, and last the selection border on top.
 * Thumbnails come from a shared cache, and an image that is not there yet is left out until a
 * later repaint.
 */
#include "clipboard/tab/ClipboardCardDelegate.h"

#include "clipboard/tab/ClipboardCardMetrics.h"
#include "clipboard/tab/ClipboardCardText.h"
#include "clipboard/tab/ClipboardListModel.h"
#include "clipboard/tab/ClipboardThumbnailCache.h"
#include "editor/theme/SymbolIcons.h"
#include "platform/core/Strings.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace quillet {

namespace {

constexpr int kCornerRadius = 6;
constexpr int kTextMargin = 8;
constexpr int kImageMargin = 4;
constexpr int kBottomMargin = 6;
constexpr int kSmallFontSize = 10;
constexpr int kBottomRowHeight = 12;
constexpr int kButtonSize = 12;
constexpr int kButtonGap = 6;
constexpr int kBadgeGap = 6;
constexpr int kSelectionBorder = 2;
constexpr qreal kSecondaryAlpha = 0.5;

// Moves each channel of the first colour towards the second by the fraction and keeps the first
// colour's alpha. Black towards white at 0.07 gives 0.07 in each channel; a fraction of 0 gives
// the first colour back.
QColor blended(const QColor &from, const QColor &to, qreal fraction)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * fraction,
                            a.greenF() + (b.greenF() - a.greenF()) * fraction,
                            a.blueF() + (b.blueF() - a.blueF()) * fraction, a.alphaF());
}

// Measuring and drawing must use the same font, so the callers pass one result to both
// QFontMetrics and the painter.
QFont smallFont(QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(kSmallFontSize);
    font.setWeight(weight);
    return font;
}

// QRect::bottom() is the last pixel inside the card, hence the + 1. In a card 100 high at top 0
// the row starts at 99 - 6 - 12 + 1 = 82 and covers 82 to 93, which leaves 6 pixels below it.
QRect bottomRow(const QRect &card)
{
    return {card.left() + kTextMargin, card.bottom() - kBottomMargin - kBottomRowHeight + 1,
            card.width() - 2 * kTextMargin, kBottomRowHeight};
}

// Small monochrome symbols in the colour of the text around them, whatever the icon theme draws.
void paintSymbol(QPainter &painter, const QString &symbol, const QRect &rect, const QColor &color)
{
    // The pixmap is asked for at the device's pixel ratio, so the symbol stays sharp on a scaled
    // screen while the rectangle stays in logical pixels.
    const qreal ratio = painter.device()->devicePixelRatioF();
    QPixmap pixmap = SymbolIcons::icon(symbol).pixmap(rect.size(), ratio);
    // A painter cannot be opened on a null pixmap, so a symbol without a picture is skipped.
    if (pixmap.isNull())
        return;
    QPainter tint(&pixmap);
    // SourceIn keeps the symbol's own alpha as a mask and replaces its colours. A translucent
    // colour multiplies into that alpha, so the symbol gets the same half strength as the text
    // beside it.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(pixmap.rect(), color);
    // The inner painter has to let go of the pixmap before the outer one draws from it.
    tint.end();
    painter.drawPixmap(rect, pixmap);
}

} // namespace

// The model and the cache are held by reference, so both must be alive whenever a card is painted.
ClipboardCardDelegate::ClipboardCardDelegate(const ClipboardListModel &model, ClipboardThumbnailCache &thumbnails,
                                             QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_thumbnails(thumbnails)
{
}

// In a card 200 wide at left 0 the button covers 182 to 193, which leaves a gap of 6 pixels at the
// right edge. Its height equals the row's, and the + 1 makes up for center() rounding down, so the
// two tops agree.
QRect ClipboardCardDelegate::deleteButtonRect(const QRect &card)
{
    const QRect row = bottomRow(card);
    return {card.right() - kButtonGap - kButtonSize + 1, row.center().y() - kButtonSize / 2 + 1, kButtonSize,
            kButtonSize};
}

// One button and one gap to the left of the delete button: 164 to 175 in a card 200 wide.
QRect ClipboardCardDelegate::zoomButtonRect(const QRect &card)
{
    return deleteButtonRect(card).translated(-(kButtonSize + kButtonGap), 0);
}

// Both corners are inclusive pixels. A card of 200 by 100 at the origin gives (4, 4) to (195, 80),
// so 192 by 77 pixels. On a card too small for the margins the corners cross, and normalized()
// swaps them.
QRect ClipboardCardDelegate::imageRect(const QRect &card)
{
    const QRect row = bottomRow(card);
    return QRect(QPoint(card.left() + kImageMargin, card.top() + kImageMargin),
                 QPoint(card.right() - kImageMargin, row.top() - 2))
        .normalized();
}

QColor ClipboardCardDelegate::cardColor(const QColor &background, bool isDark, bool hovered)
{
    // Hovering only strengthens the tint: a white light-mode background goes from 0.85 to 0.8 in
    // each channel.
    const qreal fraction = isDark ? (hovered ? 0.12 : 0.07) : (hovered ? 0.2 : 0.15);
    return blended(background, isDark ? Qt::white : Qt::black, fraction);
}

QColor ClipboardCardDelegate::secondaryColor(bool isDark)
{
    QColor color = isDark ? Qt::white : Qt::black;
    color.setAlphaF(kSecondaryAlpha);
    return color;
}

// The bound is square, so the card's height plays no part. A card 200 wide at a ratio of 1.5 gives
// max(200, 400) * 1.5 = 600 pixels a side. Cards wider than 400 raise the bound with their own
// width.
QSize ClipboardCardDelegate::thumbnailBound(const QSize &card, qreal devicePixelRatio)
{
    // Cards change width with the window: decode for the widest a grid card gets, so a
    // resize does not decode everything again.
    const int side = static_cast<int>(std::ceil(std::max(card.width(), 2 * ClipboardCardMetrics::kMinimumCardWidth)
                                                * devicePixelRatio));
    return {side, side};
}

// The row and the option are ignored: no entry is measured, and the size is the one last put into
// the look.
QSize ClipboardCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return m_look.cardSize;
}

void ClipboardCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ClipboardEntry *entry = m_model.entry(index.row());
    if (!entry)
        return;
    const QRect card = option.rect;
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The view uses one painter for many cards. Pen, brush, font and render hints changed below
    // must not leak into the next card, so each way out after this point has to reach restore().
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), kCornerRadius, kCornerRadius);
    painter->fillPath(shape, cardColor(m_look.themeBackground, m_look.isDark, hovered));
    if (entry->isImage())
        paintImage(*painter, card, *entry, painter->device()->devicePixelRatioF());
    else
        paintText(*painter, card, *entry);
    paintBottomRow(*painter, card, index.row(), *entry, hovered);
    // An empty selection never equals a row, so no border is drawn then.
    if (m_look.selectedIndex == index.row()) {
        QPen pen(m_look.accent, kSelectionBorder);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // A pen is centred on its path. Moving the path in by half of the 2 pixels keeps the whole
        // stroke inside the card.
        const qreal inset = kSelectionBorder / 2.0;
        painter->drawRoundedRect(QRectF(card).adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);
    }
    painter->restore();
}

// Draws the preview line by line with QTextLayout, which takes the marks as format ranges and the
// text as plain characters. Each line is cut, elided, given its marks and drawn before the next
// one is looked at.
void ClipboardCardDelegate::paintText(QPainter &painter, const QRect &card, const ClipboardEntry &entry) const
{
    const ClipboardCardText::Preview preview =
        ClipboardCardText::preview(entry.text.value_or(QString()), m_look.query, m_look.previewLines);
    const QFontMetrics metrics(m_look.previewFont);
    const int lineHeight = ClipboardCardMetrics::lineHeight(m_look.previewFont) + ClipboardCardMetrics::kLineGap;
    const int width = card.width() - 2 * kTextMargin;
    const int bottom = bottomRow(card).top() - 2;
    const int textHeight = lineHeight - ClipboardCardMetrics::kLineGap;
    if (width <= 0)
        return;
    // The limit is about twice what fits: a width of 184 with 7-pixel characters gives 368 / 7 + 8
    // = 60 code units. The lower bound of 1 avoids a division by zero.
    const qsizetype maxCharacters = 2 * width / std::max(1, metrics.averageCharWidth()) + 8;
    QTextCharFormat marked;
    marked.setBackground(m_look.isDark ? QColor(0x8a, 0x6d, 0x12) : QColor(0xff, 0xe5, 0x8f));
    painter.setPen(m_look.isDark ? Qt::white : Qt::black);
    qsizetype lineStart = 0;
    int y = card.top() + kTextMargin;
    // Using <= lets an empty last line take its turn: for "a" and a line break, the second line
    // starts at 2, which is the size of the text.
    for (int line = 0; line < m_look.previewLines && lineStart <= preview.text.size(); ++line) {
        if (y + textHeight > bottom)
            break;
        qsizetype end = preview.text.indexOf(u'\n', lineStart);
        if (end < 0)
            end = preview.text.size();
        // A line far wider than the card is cut before it is measured: shaping is what costs.
        const QString text = preview.text.mid(lineStart, std::min(end - lineStart, maxCharacters));
        const bool lastShown = line == m_look.previewLines - 1 && end < preview.text.size();
        QString shown = metrics.elidedText(text, Qt::ElideRight, width);
        // The last line fits but more text follows, so it gets an ellipsis to show that. It is
        // elided once more because the added character may not fit.
        if (lastShown && shown == text && !text.isEmpty())
            shown = metrics.elidedText(text + QChar(0x2026), Qt::ElideRight, width);
        // The elided line keeps the start of the line, so the marks up to the ellipsis still fit.
        const qsizetype kept = shown.endsWith(QChar(0x2026)) ? shown.size() - 1 : shown.size();
        QList<QTextLayout::FormatRange> formats;
        // Highlights are offsets into the whole preview and are clipped to this line. With a line
        // start of 10 and 4 characters kept, a match at 12 of length 5 becomes 2 to 4. A match on
        // another line ends up empty and is dropped.
        for (const ClipboardCardText::Range &range : preview.highlights) {
            const qsizetype from = std::max(range.start, lineStart) - lineStart;
            const qsizetype to = std::min(range.start + range.length, lineStart + kept) - lineStart;
            if (to > from)
                formats.append({static_cast<int>(from), static_cast<int>(to - from), marked});
        }
        QTextLayout layout(shown, m_look.previewFont);
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(textOption);
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        if (textLine.isValid())
            textLine.setLineWidth(width);
        layout.endLayout();
        layout.draw(&painter, QPointF(card.left() + kTextMargin, y));
        y += lineHeight;
        // Steps over the line break. After the last line this passes the end of the text and stops
        // the loop.
        lineStart = end + 1;
    }
}

void ClipboardCardDelegate::paintImage(QPainter &painter, const QRect &card, const ClipboardEntry &entry,
                                       qreal devicePixelRatio) const
{
    if (!entry.imageFileName || m_look.imagesDirectory.isEmpty())
        return;
    const QRect area = imageRect(card);
    const std::optional<QImage> image = m_thumbnails.image(m_look.imagesDirectory + u'/' + *entry.imageFileName,
                                                           thumbnailBound(m_look.cardSize, devicePixelRatio));
    if (!image || image->isNull() || area.isEmpty())
        return;
    // The image is fitted to the area with its proportions kept, and small ones are enlarged. 600
    // by 300 pixels at a ratio of 1.5 is 400 by 200; in an area of 192 by 77 it becomes 154 by 77,
    // with 19 pixels free on either side.
    const QSizeF logical = QSizeF(image->size()) / devicePixelRatio;
    const QSizeF fitted = logical.scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.left() + (area.width() - fitted.width()) / 2.0,
                        area.top() + (area.height() - fitted.height()) / 2.0, fitted.width(), fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *image);
}

// Shares out the row from the left: the time takes what it needs first, the badge gets what is
// left, and the right end holds either the copied text or the two buttons.
void ClipboardCardDelegate::paintBottomRow(QPainter &painter, const QRect &card, int row, const ClipboardEntry &entry,
                                           bool hovered) const
{
    const QRect bottom = bottomRow(card);
    const QColor secondary = secondaryColor(m_look.isDark);
    // The callback may be unset, and calling an empty std::function throws.
    const bool flashing = isFlashing && isFlashing(entry.id);
    // In a card 200 wide the texts may run to 193, or to 158 when the buttons show. Flashing wins
    // over hovering, as the buttons are not drawn then.
    const int rightEdge = flashing || !hovered ? card.right() - kButtonGap : zoomButtonRect(card).left() - kBadgeGap;

    const QFont font = smallFont();
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(secondary);
    const QString time = ClipboardCardText::relativeTime(entry.timestamp, m_look.now);
    // On a very narrow card the edge can lie left of the row, so the space is held at 0 or more.
    const int timeWidth = std::min(metrics.horizontalAdvance(time) + 1, std::max(0, rightEdge - bottom.left()));
    painter.drawText(QRect(bottom.left(), bottom.top(), timeWidth, bottom.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(time, Qt::ElideRight, timeWidth + 1));
    // Rows count from 0, and shortcutBadge adds 1, so row 8 shows the last badge.
    if (row < 9) {
        const int badgeLeft = bottom.left() + timeWidth + kBadgeGap;
        const int badgeWidth = rightEdge - badgeLeft;
        if (badgeWidth > 0) {
            const QString badge = metrics.elidedText(ClipboardCardText::shortcutBadge(row), Qt::ElideRight, badgeWidth);
            painter.drawText(QRect(badgeLeft, bottom.top(), badgeWidth, bottom.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             badge);
        }
    }
    if (flashing) {
        const QFont bold = smallFont(QFont::Medium);
        painter.setFont(bold);
        const QString copied = Strings::text("clipboard.copied");
        const int width = QFontMetrics(bold).horizontalAdvance(copied);
        // The text ends on the same pixel as the delete button would.
        painter.drawText(QRect(card.right() - kButtonGap - width + 1, bottom.top(), width, bottom.height()),
                         Qt::AlignRight | Qt::AlignVCenter, copied);
    } else if (hovered) {
        paintSymbol(painter, QStringLiteral("magnifyingglass"), zoomButtonRect(card), secondary);
        paintSymbol(painter, QStringLiteral("trash"), deleteButtonRect(card), secondary);
    }
}

} // namespace quillet
