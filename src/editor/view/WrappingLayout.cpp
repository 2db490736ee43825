/*
 * Lays widgets out in rows from left to right, starting a new row when the next group does not fit
 * or a break was asked for. Entries are kept in one flat list, where neighbours with the same
 * group number belong together. Both measuring and placing go through arrange(), so the height
 * reported for a width is the height the rows then take up. Changes to the list call invalidate(),
 * so that Qt asks for the sizes again.
 */
#include "editor/view/WrappingLayout.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace quillet {

WrappingLayout::WrappingLayout(QWidget *parent) : QLayout(parent) {}

WrappingLayout::~WrappingLayout()
{
    // Deletes the layout items only; a QWidgetItem does not own its widget, which stays with its
    // parent.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void WrappingLayout::addGroup(const QList<QWidget *> &widgets, QWidget *growing)
{
    bool first = true;
    for (QWidget *widget : widgets) {
        addChildWidget(widget);
        // Only the first widget carries a pending break; the shared group number is what keeps the
        // others beside it in arrange().
        m_entries.append({new QWidgetItem(widget), m_nextGroup, widget == growing, first && m_breakBeforeNext});
        first = false;
    }
    ++m_nextGroup;
    m_breakBeforeNext = false;
    invalidate();
}

void WrappingLayout::addRowBreak()
{
    m_breakBeforeNext = true;
}

void WrappingLayout::addItem(QLayoutItem *item)
{
    m_entries.append({item, m_nextGroup++, false, std::exchange(m_breakBeforeNext, false)});
    invalidate();
}

int WrappingLayout::count() const
{
    return static_cast<int>(m_entries.size());
}

QLayoutItem *WrappingLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

// The caller owns the returned item. Null for an index out of range is also what ends the loop in
// the destructor.
QLayoutItem *WrappingLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    QLayoutItem *item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

Qt::Orientations WrappingLayout::expandingDirections() const
{
    return {};
}

bool WrappingLayout::hasHeightForWidth() const
{
    return true;
}

// A trial run that moves no widget; the rectangle's height plays no part in the result.
int WrappingLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize WrappingLayout::sizeHint() const
{
    // Everything on one row.
    int width = 0;
    int previousGroup = -1;
    for (const Entry &entry : m_entries) {
        if (entry.item->isEmpty())
            continue;
        if (previousGroup >= 0)
            width += spacing();
        // A growing widget counts with its preferred width here, although arrange() starts it from
        // its minimum and hands it the rest as spare room.
        width += entry.grows ? std::max(entry.item->sizeHint().width(), itemWidth(entry)) : itemWidth(entry);
        previousGroup = entry.group;
    }
    const QMargins margins = contentsMargins();
    width += margins.left() + margins.right();
    // Row breaks do not shorten the width above, but they do count in this height.
    return {width, heightForWidth(width)};
}

QSize WrappingLayout::minimumSize() const
{
    // The widest widget alone on a row; anything narrower squeezes it.
    int width = 0;
    for (const Entry &entry : m_entries) {
        if (!entry.item->isEmpty())
            width = std::max(width, itemWidth(entry));
    }
    const QMargins margins = contentsMargins();
    width += margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void WrappingLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrappingLayout::itemWidth(const Entry &entry) const
{
    // A growing widget starts from its least width; the others take what they ask for.
    return entry.grows ? entry.item->minimumSize().width() : entry.item->sizeHint().width();
}

int WrappingLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());

    // The visible entries, row by row.
    QList<QList<const Entry *>> rows;
    int x = 0;
    int index = 0;
    while (index < m_entries.size()) {
        const int group = m_entries.at(index).group;
        QList<const Entry *> members;
        int width = 0;
        bool startsRow = false;
        for (; index < m_entries.size() && m_entries.at(index).group == group; ++index) {
            const Entry &entry = m_entries.at(index);
            // Read before hidden entries are skipped, so a group whose first widget is hidden
            // still starts its new row.
            startsRow = startsRow || entry.startsRow;
            if (entry.item->isEmpty())
                continue;
            width += (members.isEmpty() ? 0 : gap) + itemWidth(entry);
            members.append(&entry);
        }
        if (members.isEmpty())
            continue;
        // A group wider than a whole row is placed widget by widget, so that none of its
        // widgets is cut at the edge; the growing one takes the rest of its row.
        QList<QList<const Entry *>> parts;
        // In an area 100 wide with a gap of 10, widgets of 60 and 30 need exactly 100 and stay
        // together. With 60 and 50 they need 120, so they become two parts, and the second wraps
        // to the next row.
        if (width > area.width() && members.size() > 1) {
            for (const Entry *entry : std::as_const(members))
                parts.append({entry});
        } else {
            parts.append(members);
        }
        for (const QList<const Entry *> &part : std::as_const(parts)) {
            int partWidth = gap * static_cast<int>(part.size() - 1);
            for (const Entry *entry : part)
                partWidth += itemWidth(*entry);
            if (rows.isEmpty() || startsRow || (!rows.last().isEmpty() && x + gap + partWidth > area.width())) {
                rows.emplaceBack();
                x = 0;
            } else if (!rows.last().isEmpty()) {
                x += gap;
            }
            // The break holds for the first part only; the other parts of a split group wrap just
            // when they run out of room.
            startsRow = false;
            rows.last().append(part);
            x += partWidth;
        }
    }

    int y = area.top();
    for (const QList<const Entry *> &row : std::as_const(rows)) {
        int height = 0;
        int used = gap * static_cast<int>(row.size() - 1);
        int growing = 0;
        for (const Entry *entry : row) {
            height = std::max(height, entry->item->sizeHint().height());
            used += itemWidth(*entry);
            growing += entry->grows ? 1 : 0;
        }
        if (apply) {
            // Spare room goes to the growing widgets alone: 11 pixels between two of them become 6
            // and 5. In a row too wide for the area it is 0, not negative.
            const int spare = std::max(0, area.width() - used);
            int left = area.left();
            int given = 0;
            for (const Entry *entry : row) {
                int width = itemWidth(*entry);
                if (entry->grows) {
                    // The first growing widgets take the pixels that do not divide evenly.
                    const int share = spare / growing + (given < spare % growing ? 1 : 0);
                    width += share;
                    ++given;
                }
                // Nothing runs past the right edge, however narrow the layout.
                width = std::max(0, std::min(width, area.right() + 1 - left));
                // Each widget keeps its preferred height and is centred in the row: one 20 high in
                // a row of 30 sits 5 pixels down.
                const int itemHeight = std::min(height, entry->item->sizeHint().height());
                entry->item->setGeometry(QRect(left, y + (height - itemHeight) / 2, width, itemHeight));
                left += width + gap;
            }
        }
        y += height + gap;
    }
    // The loop adds a gap after the last row too, which is taken off here: rows of 20 and 30 with
    // a gap of 5 give 55. Without any rows there is no such gap to remove.
    const int rowsHeight = rows.isEmpty() ? 0 : y - gap - area.top();
    const QMargins margins = contentsMargins();
    return rowsHeight + margins.top() + margins.bottom();
}

} // namespace quillet
