#include "platform/core/ProcessExitHook.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>

namespace quillet {

namespace {

std::function<void()> *armedAction = nullptr;

void runArmedAction()
{
    // Another thread's exit() would race the main thread, which still runs.
    if (!armedAction || !QCoreApplication::instance()
        || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    const std::function<void()> action = std::move(*armedAction);
    armedAction = nullptr;
    action();
}

} // namespace

ProcessExitHook::ProcessExitHook(std::function<void()> action)
    : m_action(std::move(action))
{
    static const bool registered = std::atexit(runArmedAction) == 0;
    Q_UNUSED(registered);
    armedAction = &m_action;
}

ProcessExitHook::~ProcessExitHook()
{
    if (armedAction == &m_action)
        armedAction = nullptr;
}

} // namespace quillet
