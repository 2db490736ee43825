#pragma once

#include <QList>
#include <QSet>
#include <QUuid>

namespace quillet {

// Deletions handed to sync in bulk and not yet taken in, oldest first, each item once: a
// clipboard history trimmed to its limit deletes tens of thousands of entries at once, which
// sync takes a slice at a time. A save of an item cancels its deletion here, as the later wish.
class CloudDeletionIntake final
{
public:
    static constexpr qsizetype kSlice = 5'000;

    bool isEmpty() const { return m_waiting.isEmpty(); }
    bool contains(const QUuid &id) const { return m_waiting.contains(id); }
    void add(const QList<QUuid> &ids);
    void cancel(const QUuid &id);
    // The next items, at most kSlice of them, oldest first.
    QList<QUuid> takeSlice();

private:
    QList<QUuid> m_order;
    qsizetype m_next = 0;
    QSet<QUuid> m_waiting;
};

} // namespace quillet
