/*
 * Puts a message handler in front of the current one while the application object is made. Each
 * message goes through hold(), which stores it, ends the process when it is Qt's fatal no-display
 * message, or replays the stored ones before any other fatal message. Disarming restores the
 * earlier handler and replays what is stored. The handler is a plain function, so the guard's data
 * lives in one static Armed.
 */
#include "platform/session/NoDisplayGuard.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <cstdlib>

namespace quillet {

namespace {

// A line Qt logged while the guard was armed, with the parts of its context that the handler
// after it reads.
struct HeldLine
{
    // The texts are copies, because the context's pointers need not outlive the handler call.
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString message;
};

struct Armed
{
    QMutex mutex;
    QtMessageHandler before = nullptr;
    QString line;
    int status = 1;
    std::function<void()> beforeEnd;
    QList<HeldLine> held;
};

Armed &armed()
{
    static Armed state;
    return state;
}

const char *orNull(const QByteArray &text)
{
    // constData() of a null array is an empty string, so a missing file or function name would
    // otherwise come back as an empty one.
    return text.isNull() ? nullptr : text.constData();
}

void hold(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Armed &state = armed();
    if (type == QtFatalMsg && NoDisplayGuard::isNoDisplayMessage(message)) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(state.line));
        if (state.beforeEnd)
            state.beforeEnd();
        // _Exit() does not flush the C streams, so buffered output would be lost without this.
        std::fflush(nullptr);
        // Nothing has run that needs to end in order: Qt is still making the application object.
        std::_Exit(state.status);
    }
    QMutexLocker lock(&state.mutex);
    if (type == QtFatalMsg) {
        // Another end: told as it would have been, after what led to it.
        for (const HeldLine &line : std::as_const(state.held)) {
            const QMessageLogContext heldContext(orNull(line.file), line.line, orNull(line.function), orNull(line.category));
            state.before(line.type, heldContext, line.message);
        }
        state.held.clear();
        state.before(type, context, message);
        return;
    }
    state.held.append({type, QByteArray(context.file), context.line, QByteArray(context.function),
                       QByteArray(context.category), message});
}

} // namespace

NoDisplayGuard::NoDisplayGuard(QString line, int status, std::function<void()> beforeEnd)
{
    Armed &state = armed();
    QMutexLocker lock(&state.mutex);
    state.line = std::move(line);
    state.status = status;
    state.beforeEnd = std::move(beforeEnd);
    // The state is static and may have served an earlier guard.
    state.held.clear();
    state.before = qInstallMessageHandler(hold);
}

NoDisplayGuard::~NoDisplayGuard()
{
    disarm();
}

void NoDisplayGuard::disarm()
{
    // Keeps the destructor from restoring the handler a second time after an explicit disarm().
    if (!m_armed)
        return;
    m_armed = false;
    Armed &state = armed();
    QList<HeldLine> held;
    {
        QMutexLocker lock(&state.mutex);
        qInstallMessageHandler(state.before);
        // The lines are taken out under the lock and told after it is released, so the earlier
        // handler does not run while the mutex is held.
        held.swap(state.held);
        state.beforeEnd = {};
    }
    for (const HeldLine &line : std::as_const(held)) {
        const QMessageLogContext context(orNull(line.file), line.line, orNull(line.function), orNull(line.category));
        state.before(line.type, context, line.message);
    }
}

bool NoDisplayGuard::isNoDisplayMessage(const QString &message)
{
    return message.contains(QLatin1String("no Qt platform plugin could be initialized"));
}

} // namespace quillet
