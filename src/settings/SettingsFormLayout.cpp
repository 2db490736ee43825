/*
 * Stacks the rows of a settings page from top to bottom and tells Qt how much room they take.
 * columns() measures the rows that are shown, and arrange() turns those widths into positions.
 * heightForWidth() runs arrange() without moving anything and setGeometry() runs it again to move
 * the items, so the height promised and the height used come from the same steps. Changes to the
 * rows or the spacings end in invalidate(), so that Qt asks again.
 */
#include "settings/SettingsFormLayout.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace quillet {

namespace {

// Between a label and the control under it.
constexpr int kLabelAboveSpacing = 4;
// Wider than any page, for the height that rows need at the most.
constexpr int kWideEnough = 100000;

int heightAt(const QLayoutItem &item, int width)
{
    return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
}

// Controls that may grow take the room; the others keep their natural width.
int widthIn(const QLayoutItem &item, int room)
{
    // An item that is not a widget, such as a spacer, counts as one that may grow.
    const QWidget *widget = item.widget();
    const QSizePolicy::Policy policy = widget ? widget->sizePolicy().horizontalPolicy() : QSizePolicy::Preferred;
    const int width = (policy & QSizePolicy::GrowFlag) ? std::min(room, item.maximumSize().width())
                                                       : std::min(room, item.sizeHint().width());
    // The minimum wins over the room, so a control can reach past it: with a room of 200 and a
    // minimum of 240 it gets 240.
    return std::max(width, item.minimumSize().width());
}

} // namespace

SettingsFormLayout::SettingsFormLayout(QWidget *parent)
    : QLayout(parent)
{
}

SettingsFormLayout::~SettingsFormLayout()
{
    // takeAt(0) drops a row once both its places are empty, so each pass gets the next item.
    // Deleting a QWidgetItem does not delete its widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void SettingsFormLayout::setHorizontalSpacing(int spacing)
{
    m_horizontalSpacing = spacing;
    invalidate();
}

void SettingsFormLayout::setVerticalSpacing(int spacing)
{
    m_verticalSpacing = spacing;
    invalidate();
}

void SettingsFormLayout::addRow(QWidget *label, QWidget *field)
{
    Row row;
    if (label) {
        addChildWidget(label);
        row.label = new QWidgetItem(label);
    }
    if (field) {
        addChildWidget(field);
        row.field = new QWidgetItem(field);
    }
    m_rows.push_back(row);
    invalidate();
}

void SettingsFormLayout::addSpanningRow(QWidget *widget)
{
    addChildWidget(widget);
    addItem(new QWidgetItem(widget));
}

void SettingsFormLayout::addItem(QLayoutItem *item)
{
    // The layout owns the item from here on, until takeAt() hands it out.
    m_rows.push_back({nullptr, item, true});
    invalidate();
}

void SettingsFormLayout::setRowVisible(QWidget *widget, bool visible)
{
    for (const Row &row : m_rows) {
        const bool holds = (row.label && row.label->widget() == widget) || (row.field && row.field->widget() == widget);
        if (!holds)
            continue;
        // The items stay in m_rows; the item of a hidden widget answers isEmpty(), and so
        // arrange() gives the row neither height nor spacing.
        for (QLayoutItem *item : {row.label, row.field}) {
            if (item && item->widget())
                item->widget()->setVisible(visible);
        }
        invalidate();
        return;
    }
}

QLayoutItem *SettingsFormLayout::itemAt(int index) const
{
    // An index counts the items that exist, not the rows, a label before its control: for a
    // labelled row followed by a header, 0 is the label, 1 the control and 2 the header. takeAt()
    // and count() must count the same way.
    for (const Row &row : m_rows) {
        for (QLayoutItem *item : {row.label, row.field}) {
            if (item && index-- == 0)
                return item;
        }
    }
    return nullptr;
}

QLayoutItem *SettingsFormLayout::takeAt(int index)
{
    for (auto row = m_rows.begin(); row != m_rows.end(); ++row) {
        for (QLayoutItem **item : {&row->label, &row->field}) {
            if (*item && index-- == 0) {
                QLayoutItem *taken = std::exchange(*item, nullptr);
                // A row that still holds its other item stays, so that item keeps its place. After
                // erase() the loop's iterator is invalid, hence the return below.
                if (!row->label && !row->field)
                    m_rows.erase(row);
                invalidate();
                return taken;
            }
        }
    }
    return nullptr;
}

int SettingsFormLayout::count() const
{
    int items = 0;
    for (const Row &row : m_rows)
        items += (row.label ? 1 : 0) + (row.field ? 1 : 0);
    return items;
}

Qt::Orientations SettingsFormLayout::expandingDirections() const
{
    // The rows take the page's width; the page's free height stays below them.
    return Qt::Horizontal;
}

// A hidden widget's item is empty, but so is a spacer item by Qt's own answer, which is why a gap
// is tested for first.
bool SettingsFormLayout::isShown(const Row &row)
{
    // A gap stays where it is; a control hidden with its label leaves none.
    if (row.spanning && row.field && row.field->spacerItem())
        return true;
    return (row.label && !row.label->isEmpty()) || (row.field && !row.field->isEmpty());
}

SettingsFormLayout::Columns SettingsFormLayout::columns() const
{
    Columns columns;
    for (const Row &row : m_rows) {
        if (!isShown(row))
            continue;
        if (row.spanning) {
            columns.spanning = std::max(columns.spanning, row.field->minimumSize().width());
            continue;
        }
        // A label is one line.
        if (row.label && !row.label->isEmpty())
            columns.label = std::max(columns.label, row.label->sizeHint().width());
        // The least width a control can take, not its natural one, so the labels stay beside the
        // controls for as long as these fit.
        if (row.field && !row.field->isEmpty())
            columns.field = std::max(columns.field, row.field->minimumSize().width());
    }
    return columns;
}

int SettingsFormLayout::marginsWidth() const
{
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right();
}

int SettingsFormLayout::sideBySideWidth() const
{
    const Columns needed = columns();
    // With labels up to 120 wide, controls of at least 200 and a spacing of 12 this is 120 + 12 +
    // 200 = 332; without labels the spacing falls away too.
    const int beside = needed.label + (needed.label > 0 ? m_horizontalSpacing : 0) + needed.field;
    return marginsWidth() + std::max(needed.spanning, beside);
}

bool SettingsFormLayout::isSideBySideAt(int width) const
{
    return width >= sideBySideWidth();
}

QSize SettingsFormLayout::sizeHint() const
{
    const int width = sideBySideWidth();
    return {width, heightForWidth(width)};
}

QSize SettingsFormLayout::minimumSize() const
{
    // As narrow as the widest label or control, each label above its control. The height is
    // the least the rows take at any width: the height at a width is heightForWidth()'s.
    const Columns needed = columns();
    return {marginsWidth() + std::max({needed.label, needed.field, needed.spanning}), heightForWidth(kWideEnough)};
}

bool SettingsFormLayout::hasHeightForWidth() const
{
    return true;
}

int SettingsFormLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void SettingsFormLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int SettingsFormLayout::arrange(const QRect &rect, bool place) const
{
    const QMargins margins = contentsMargins();
    const int left = rect.x() + margins.left();
    const int room = std::max(0, rect.width() - margins.left() - margins.right());
    const Columns needed = columns();
    const bool beside = isSideBySideAt(rect.width());
    const int fieldLeft = beside && needed.label > 0 ? needed.label + m_horizontalSpacing : 0;
    int y = rect.y() + margins.top();
    // Spacing goes before each shown row but the first, so hidden rows leave no double gap.
    bool first = true;
    for (const Row &row : m_rows) {
        if (!isShown(row))
            continue;
        if (!first)
            y += m_verticalSpacing;
        first = false;
        if (row.spanning) {
            const int width = widthIn(*row.field, room);
            const int height = heightAt(*row.field, width);
            if (place)
                row.field->setGeometry(QRect(left, y, width, height));
            y += height;
            continue;
        }
        const bool labelled = row.label && !row.label->isEmpty();
        const QSize label = labelled ? row.label->sizeHint() : QSize();
        if (labelled && !beside) {
            // The label on a line of its own, the control under it.
            if (place)
                row.label->setGeometry(QRect(left, y, std::min(room, label.width()), label.height()));
            y += label.height() + kLabelAboveSpacing;
        }
        // Beside labels, left + room - fieldRoom below is the left edge of the controls' column;
        // with the labels above, it is the left margin.
        const int fieldRoom = room - (beside ? fieldLeft : 0);
        int rowHeight = 0;
        if (row.field && !row.field->isEmpty()) {
            const int width = widthIn(*row.field, fieldRoom);
            rowHeight = heightAt(*row.field, width);
            if (place)
                row.field->setGeometry(QRect(left + room - fieldRoom, y, width, rowHeight));
        }
        if (labelled && beside) {
            // A label 16 high beside a control 24 high gets 24; beside one 100 high it gets 16 * 7
            // / 4 = 28, while the row stays 100 high.
            rowHeight = std::max(rowHeight, label.height());
            // Level with a control of one line; near the top of a taller one.
            const int height = std::min(rowHeight, label.height() * 7 / 4);
            if (place)
                row.label->setGeometry(QRect(left + needed.label - label.width(), y, label.width(), height));
        }
        y += rowHeight;
    }
    return y - rect.y() + margins.bottom();
}

} // namespace quillet
