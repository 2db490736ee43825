#pragma once

#include <QList>
#include <QSet>
#include <QUuid>

namespace quillet {

// Items handed to sync in bulk and not yet taken in, oldest first, each item once: a clipboard
// history trimmed to its limit deletes tens of thousands of entries at once, and a full upload
// saves as many, which sync takes a slice at a time. A later wish for an item (a save after its
// deletion, or the other way round) cancels it here.
class CloudRecordIntake final
{
public:
    static constexpr qsizetype kSlice = 5'000;

    bool isEmpty() const { return m_waiting.isEmpty(); }
    bool contains(const QUuid &id) const { return m_waiting.contains(id); }
    void add(const QList<QUuid> &ids);
    void cancel(const QUuid &id);
    void clear();
    // The next items, at most kSlice of them, oldest first.
    QList<QUuid> takeSlice();

private:
    QList<QUuid> m_order;
    qsizetype m_next = 0;
    QSet<QUuid> m_waiting;
};

} // namespace quillet
