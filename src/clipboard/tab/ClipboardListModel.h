#pragma once

#include "clipboard/store/ClipboardEntry.h"

#include <QAbstractListModel>
#include <QList>

namespace quillet {

// The entries the clipboard tab lists, in order, for its grid. The cards are drawn from the
// entries themselves; the model only says how many there are and which one a row is.
class ClipboardListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    const QList<ClipboardEntry> &entries() const { return m_entries; }
    // Null outside the list.
    const ClipboardEntry *entry(int row) const;
    void setEntries(QList<ClipboardEntry> entries);
    // Every card is drawn again, as after a change of the settings or the theme.
    void refreshAll();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<ClipboardEntry> m_entries;
};

} // namespace quillet
