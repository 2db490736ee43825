#include "platform/core/ProcessExitHook.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quillet {

namespace {

// Read and written on the main thread only.
std::function<void()> *armedAction = nullptr;
// Other threads may log while the handler is being installed.
std::atomic<QtMessageHandler> previousHandler = nullptr;

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void runArmedAction()
{
    // Another thread's exit() would race the main thread, which still runs.
    if (!armedAction || !onMainThread())
        return;
    const std::function<void()> action = std::move(*armedAction);
    armedAction = nullptr;
    action();
}

// The line Qt's Wayland plugin logs right before it ends the process: "The Wayland connection
// broke. Did the Wayland compositor die?" or "The Wayland connection experienced a fatal error".
bool announcesLostCompositor(QtMsgType type, const QString &message)
{
    return type != QtDebugMsg && type != QtInfoMsg && message.startsWith(QLatin1String("The Wayland connection "))
           && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void runBeforeTheProcessEnds()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    if (onMainThread()) {
        runArmedAction();
        return;
    }
    // The process ends as soon as this thread goes on: it waits for the main thread.
    const auto finished = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        application,
        [finished] {
            runArmedAction();
            finished->release();
        },
        Qt::QueuedConnection);
    finished->tryAcquire(1, std::chrono::duration_cast<std::chrono::milliseconds>(ProcessExitHook::kWaitLimit).count());
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (announcesLostCompositor(type, message))
        runBeforeTheProcessEnds();
    if (const QtMessageHandler previous = previousHandler.load())
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

} // namespace

ProcessExitHook::ProcessExitHook(std::function<void()> action)
    : m_action(std::move(action))
{
    static const bool registered = [] {
        previousHandler = qInstallMessageHandler(handleMessage);
        return std::atexit(runArmedAction) == 0;
    }();
    Q_UNUSED(registered);
    armedAction = &m_action;
}

ProcessExitHook::~ProcessExitHook()
{
    if (armedAction == &m_action)
        armedAction = nullptr;
}

} // namespace quillet
