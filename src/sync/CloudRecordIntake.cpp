/*
 * Queues ids in a list with a read position, while a set tells which still wait; cancelling one
 * leaves its list entry behind for takeSlice to pass over.
 */
#include "sync/CloudRecordIntake.h"

namespace quillet {

void CloudRecordIntake::add(const QList<QUuid> &ids)
{
    for (const QUuid &id : ids) {
        if (!m_waiting.contains(id)) {
            m_waiting.insert(id);
            m_order.append(id);
        }
    }
}

void CloudRecordIntake::cancel(const QUuid &id)
{
    if (m_waiting.remove(id) && m_waiting.isEmpty()) {
        m_order.clear();
        m_next = 0;
    }
}

void CloudRecordIntake::clear()
{
    m_order.clear();
    m_next = 0;
    m_waiting.clear();
}

QList<QUuid> CloudRecordIntake::takeSlice()
{
    QList<QUuid> slice;
    while (slice.size() < kSlice && m_next < m_order.size()) {
        const QUuid &id = m_order.at(m_next++);
        // An id cancelled and added again can stand twice in the list: the first entry met yields
        // it, the second is skipped.
        if (m_waiting.remove(id))
            slice.append(id);
    }
    if (m_waiting.isEmpty()) {
        m_order.clear();
        m_next = 0;
    }
    return slice;
}

} // namespace quillet
