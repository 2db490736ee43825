#pragma once

#include "search/GlobalSearchView.h"

#include <QAbstractListModel>

namespace quillet {

// The rows of the search results as a list model: only match rows can be selected.
class GlobalSearchRowModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    // A row's GlobalSearchView::Row, as a pointer valid until the next reset.
    static constexpr int kRowRole = Qt::UserRole + 1;

    explicit GlobalSearchRowModel(QObject *parent = nullptr);

    void setRows(const QList<GlobalSearchView::Row> &rows);
    const GlobalSearchView::Row *row(int index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<GlobalSearchView::Row> m_rows;
};

} // namespace quillet
