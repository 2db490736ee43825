/*
 * Carries signals out of the handler through a socket pair: the handler writes the signal's number
 * as one byte, and a notifier on the other end wakes the event loop, which emits it as a Qt
 * signal. The pair is shared by the whole process and made once.
 */
#include "platform/session/UnixSignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillet {

namespace {

// Written by the signal handler, read by the event loop: the only thing a handler may safely do.
int g_pipe[2] = {-1, -1};

void handleSignal(int signalNumber)
{
    // write() may change errno under code that was interrupted just before reading it.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(std::initializer_list<int> signalNumbers, QObject *parent)
    : QObject(parent)
{
    // If the pair cannot be made, no handler is installed and the signals keep their previous
    // effect.
    if (g_pipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::readSignals);

    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted go on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : signalNumbers)
        ::sigaction(signalNumber, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher() = default;

void UnixSignalWatcher::readSignals()
{
    unsigned char byte = 0;
    // Reads until the pair is empty; the non-blocking end then returns an error instead of
    // stalling the event loop.
    while (::read(g_pipe[0], &byte, 1) == 1)
        Q_EMIT signalReceived(byte);
}

} // namespace quillet
