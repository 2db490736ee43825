/*
 * Paints a results row in two layers: the style draws the background and selection with the text
 * taken out, then the header or the excerpt is drawn over it. Rows are read straight from the
 * model given at construction, not through item roles, so the view must use that same model. For
 * an excerpt, the bold range is set against the full snippet first and then cut down to what the
 * elision leaves.
 */
#include "search/GlobalSearchRowDelegate.h"

#include "editor/theme/SymbolIcons.h"
#include "platform/core/Strings.h"
#include "search/GlobalSearchRowModel.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace quillet {

namespace {

constexpr int kLeading = 12;
constexpr int kIconSize = 12;
constexpr int kIconToName = 5;
constexpr int kNameToCount = 8;
// Equals kLeading + kIconSize + kIconToName (12 + 12 + 5), so excerpts line up under the tab name;
// change them together.
constexpr int kMatchLeading = 29;
constexpr int kHeaderFontSize = 11;
constexpr int kMatchFontSize = 12;

QFont sizedFont(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Derived from the palette's text colour by transparency, so the header follows the dark or light
// palette without colours of its own.
QColor secondaryColor(const QPalette &palette)
{
    QColor color = palette.color(QPalette::Text);
    color.setAlphaF(0.55f);
    return color;
}

QColor tertiaryColor(const QPalette &palette)
{
    QColor color = palette.color(QPalette::Text);
    color.setAlphaF(0.35f);
    return color;
}

} // namespace

GlobalSearchRowDelegate::GlobalSearchRowDelegate(const GlobalSearchRowModel &model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

GlobalSearchRowDelegate::MatchText GlobalSearchRowDelegate::matchText(const GlobalSearchMatch &match, const QFont &font)
{
    MatchText drawn{match.snippet, {}};
    const TextRange highlight = match.highlightRange;
    // A highlight that does not fit adds no format: in a snippet of 10 units, location 8 with
    // length 3 ends at 11, and the text stays plain.
    if (highlight.location != GlobalSearch::kNotFound && highlight.location >= 0
        && highlight.location + highlight.length <= match.snippet.size() && highlight.length > 0) {
        QTextCharFormat bold;
        QFont boldFont = font;
        boldFont.setBold(true);
        bold.setFont(boldFont);
        drawn.formats.append({int(highlight.location), int(highlight.length), bold});
    }
    return drawn;
}

QString GlobalSearchRowDelegate::countText(qsizetype count)
{
    return count == 1 ? Strings::text("search.global.match_one") : Strings::format("search.global.match_many", count);
}

void GlobalSearchRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const GlobalSearchView::Row *row = m_model.row(index.row());
    if (!row)
        return;
    // Works on a copy, because initStyleOption fills in the model's text. Left there, the style
    // would draw it beneath the text painted below.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.features &= ~QStyleOptionViewItem::HasDisplay;
    // The selection keeps the active colour while the keyboard stays in the search field.
    background.state |= QStyle::State_Active;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    // The painter is shared by the rows of a paint pass: without save and restore, the font, pen
    // and clip set for one row would carry over to the next.
    painter->save();
    if (row->isMatch())
        paintMatch(*painter, background, row->match);
    else
        paintHeader(*painter, background, row->result);
    painter->restore();
}

void GlobalSearchRowDelegate::paintHeader(QPainter &painter, const QStyleOptionViewItem &option,
                                          const GlobalSearchTabResult &result) const
{
    const QRect rect = option.rect;
    const QRect iconRect(rect.left() + kLeading, rect.center().y() - kIconSize / 2, kIconSize, kIconSize);
    SymbolIcons::icon(QStringLiteral("doc.text")).paint(&painter, iconRect);

    const QFont countFont = sizedFont(option.font, kHeaderFontSize);
    // The count is measured first and keeps its full width; the name gets what remains and is
    // elided.
    const QString count = countText(result.matches.size());
    const int countWidth = QFontMetrics(countFont).horizontalAdvance(count);
    const int countLeft = rect.right() - kLeading - countWidth;
    painter.setFont(countFont);
    painter.setPen(tertiaryColor(option.palette));
    painter.drawText(QRect(countLeft, rect.top(), countWidth + 1, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, count);

    const QFont nameFont = sizedFont(option.font, kHeaderFontSize, QFont::DemiBold);
    const int nameLeft = iconRect.right() + 1 + kIconToName;
    // For a row from 0 to 599 with a count 60 wide, countLeft is 599 - 12 - 60 = 527 and the name
    // gets 527 - 8 - 29 = 490. In a very narrow row the width stops at 0.
    const int nameWidth = std::max(0, countLeft - kNameToCount - nameLeft);
    painter.setFont(nameFont);
    painter.setPen(secondaryColor(option.palette));
    const QString name = QFontMetrics(nameFont).elidedText(result.tabName, Qt::ElideRight, nameWidth);
    painter.drawText(QRect(nameLeft, rect.top(), nameWidth, rect.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
}

void GlobalSearchRowDelegate::paintMatch(QPainter &painter, const QStyleOptionViewItem &option,
                                         const GlobalSearchMatch &match) const
{
    const QFont font = sizedFont(option.font, kMatchFontSize);
    const QRect rect = option.rect.adjusted(kMatchLeading, 0, -kLeading, 0);
    // The formats count units of the whole snippet. The replacements below swap one unit for one,
    // so the offsets hold until the text is elided.
    MatchText drawn = matchText(match, font);
    // An excerpt may hold a line separator or a tab: shown as one line, cut at the tail.
    drawn.text.replace(QChar::LineSeparator, u' ').replace(QChar::ParagraphSeparator, u' ').replace(u'\n', u' ');
    const QString elided = QFontMetrics(font).elidedText(drawn.text, Qt::ElideRight, rect.width());
    if (elided != drawn.text) {
        // Leaves out the ellipsis, counted as one unit. With 20 units kept, a bold range at 15 of
        // length 10 shrinks to 5, and one starting at 25 shrinks to 0.
        const int kept = int(elided.size()) - 1;
        for (QTextLayout::FormatRange &range : drawn.formats)
            range.length = std::clamp(kept - range.start, 0, range.length);
        drawn.text = elided;
    }
    QTextLayout layout(drawn.text, font);
    QTextOption textOption;
    textOption.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(textOption);
    layout.setFormats(drawn.formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter.setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // The elision was measured in the regular font. Bold text can run wider, and the clip keeps it
    // out of the right margin.
    painter.setClipRect(rect);
    const qreal top = rect.top() + (rect.height() - line.height()) / 2;
    layout.draw(&painter, QPointF(rect.left(), top));
}

QSize GlobalSearchRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Answered without asking the model's SizeHintRole; both use kRowHeight, which the list's
    // uniform item sizes rely on.
    return {option.rect.width(), GlobalSearchView::kRowHeight};
}

} // namespace quillet
