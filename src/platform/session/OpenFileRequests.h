#pragma once

#include <QStringList>

#include <functional>

namespace quillet {

// The requests to open files, from the command line and from later launches, on their way to
// the part of the application that opens them. Requests that come before it is ready wait and
// are then handed over in the order they came.
class OpenFileRequests final
{
public:
    using Handler = std::function<void(const QStringList &paths)>;

    // The application's requests: its command line and what later launches hand over.
    static OpenFileRequests &shared();

    // Hands the paths to the handler, or keeps them until there is one. Empty lists are dropped.
    void post(const QStringList &paths);
    // Hands over every waiting request, in order, then each later one as it comes. An empty
    // handler makes requests wait again.
    void setHandler(Handler handler);

    int waitingCount() const { return static_cast<int>(m_waiting.size()); }

private:
    Handler m_handler;
    QList<QStringList> m_waiting;
};

} // namespace quillet
