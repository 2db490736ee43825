#pragma once

#include <benchmark/benchmark.h>

#include <functional>

namespace quillet::bench {

// Runs the program's benchmarks inside a Qt application of the given kind, made first so that
// every benchmark has its platform and event loop; beforeRunning, when given, runs once the
// application exists.
template <typename Application>
int runBenchmarks(int argc, char **argv, const std::function<void()> &beforeRunning = {})
{
    Application app(argc, argv);
    if (beforeRunning)
        beforeRunning();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quillet::bench
