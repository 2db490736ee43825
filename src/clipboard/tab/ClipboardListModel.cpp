/*
 * Serves a flat list of clipboard entries by row, with one bounds check behind data and entry. A
 * new list replaces the old one whole inside a model reset, while refreshAll only signals changed
 * data.
 */
#include "clipboard/tab/ClipboardListModel.h"

#include "platform/core/Strings.h"

namespace quillet {

const ClipboardEntry *ClipboardListModel::entry(int row) const
{
    return row >= 0 && row < m_entries.size() ? &m_entries[row] : nullptr;
}

void ClipboardListModel::setEntries(QList<ClipboardEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void ClipboardListModel::refreshAll()
{
    // An empty list has no last row to name in the signal.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(static_cast<int>(m_entries.size()) - 1));
}

int ClipboardListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent counts 0.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant ClipboardListModel::data(const QModelIndex &index, int role) const
{
    const ClipboardEntry *found = entry(index.row());
    if (!found || !index.isValid())
        return {};
    // What assistive technologies read out: the text itself, or that it is an image.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return found->isImage() ? Strings::text("clipboard.card.image") : found->text.value_or(QString()).left(200);
    return {};
}

} // namespace quillet
