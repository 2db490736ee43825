#include "platform/session/OpenFileRequests.h"

namespace quillet {

OpenFileRequests &OpenFileRequests::shared()
{
    static OpenFileRequests requests;
    return requests;
}

void OpenFileRequests::post(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // While waiting requests are handed over, a new one queues behind them.
    if (m_handler && m_waiting.isEmpty())
        m_handler(paths);
    else
        m_waiting.append(paths);
}

void OpenFileRequests::setHandler(Handler handler)
{
    m_handler = std::move(handler);
    while (m_handler && !m_waiting.isEmpty()) {
        const QStringList paths = m_waiting.first();
        m_handler(paths);
        m_waiting.removeFirst();
    }
}

} // namespace quillet
