/*
 * Holds the list view's copy of the rows and answers through one bounds-checked lookup, so an
 * invalid index, whose row is -1, gets no data and no flags. Replacing the rows resets the model,
 * which drops the list's selection, so the caller has to select again afterwards.
 */
#include "search/GlobalSearchRowModel.h"

namespace quillet {

GlobalSearchRowModel::GlobalSearchRowModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void GlobalSearchRowModel::setRows(const QList<GlobalSearchView::Row> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

const GlobalSearchView::Row *GlobalSearchRowModel::row(int index) const
{
    return index >= 0 && index < m_rows.size() ? &m_rows[index] : nullptr;
}

int GlobalSearchRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant GlobalSearchRowModel::data(const QModelIndex &index, int role) const
{
    const GlobalSearchView::Row *found = row(index.row());
    if (!found)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return found->isMatch() ? found->match.snippet : found->result.tabName;
    case Qt::SizeHintRole:
        return QSize(0, GlobalSearchView::kRowHeight);
    default:
        return {};
    }
}

Qt::ItemFlags GlobalSearchRowModel::flags(const QModelIndex &index) const
{
    const GlobalSearchView::Row *found = row(index.row());
    if (!found)
        return Qt::NoItemFlags;
    // Headers stay enabled but cannot be selected, so clicking one never highlights it.
    return found->isMatch() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

} // namespace quillet
