#include "platform/core/GivenUpWork.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace quillet {

namespace {

std::atomic<int> g_running{0};

} // namespace

void GivenUpWork::began()
{
    g_running.fetch_add(1);
}

void GivenUpWork::ended()
{
    g_running.fetch_sub(1);
}

bool GivenUpWork::isRunning()
{
    return g_running.load() > 0;
}

void GivenUpWork::endProcessIfRunning(int status)
{
    if (!isRunning())
        return;
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace quillet
