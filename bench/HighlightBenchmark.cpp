// Highlighting and automatic detection over the sizes the editor allows: a whole 200,000
// character file for highlight(), the detector's 20,000 character cut for highlightAuto().
// The C++ is Quillet's own: the text services' sources, repeated up to the length.
// bench/run-highlight-vs-node.sh runs these next to highlight.js under node.
#include "BenchmarkMain.h"
#include "QuilletProcess.h"
#include "text/HighlightJS.h"
#include "text/HighlightLibrary.h"
#include "text/LanguageDetector.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace quillet;

namespace {

// The sources repeated up to the length, exactly as the node side builds it.
QString input(qsizetype length)
{
    const QDir folder(QStringLiteral(QUILLET_BENCH_SOURCES));
    QString sample;
    for (const QString &name : folder.entryList({QStringLiteral("*.cpp")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("Cannot read %s", qPrintable(file.fileName()));
        sample += QString::fromUtf8(file.readAll());
    }
    if (sample.isEmpty())
        qFatal("No benchmark input in %s", QUILLET_BENCH_SOURCES);
    QString text;
    while (text.size() < length)
        text += sample;
    text.truncate(length);
    return text;
}

void BM_Highlight_Cpp200k(benchmark::State &state)
{
    HighlightJS engine;
    engine.loadTheme(QStringLiteral("quillet-dark.min"));
    const QString code = input(200000);
    engine.highlight(code, QStringLiteral("cpp")); // loads the library and compiles the grammar
    std::size_t runs = 0;
    for (auto _ : state) {
        const std::optional<AttributedText> text = engine.highlight(code, QStringLiteral("cpp"));
        runs = text ? static_cast<std::size_t>(text->runs.size()) : 0;
        benchmark::DoNotOptimize(runs);
    }
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_Highlight_Cpp200k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The script call alone, without turning its token events into runs.
void BM_HighlightScriptOnly_Cpp200k(benchmark::State &state)
{
    HighlightLibrary library{QString::fromLatin1(HighlightJS::kLibraryResource)};
    const QString code = input(200000);
    library.highlightTokens(code, QStringLiteral("cpp"));
    for (auto _ : state)
        benchmark::DoNotOptimize(library.highlightTokens(code, QStringLiteral("cpp")));
}
BENCHMARK(BM_HighlightScriptOnly_Cpp200k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_HighlightAuto_Auto20k(benchmark::State &state)
{
    HighlightJS engine;
    const QString code = input(20000);
    const QStringList subset = LanguageDetector::autoDetectSubset();
    engine.highlightAuto(code, subset);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.highlightAuto(code, subset));
}
BENCHMARK(BM_HighlightAuto_Auto20k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The whole detection of an unnamed tab, Markdown checks and prose test included.
void BM_Detect_20k(benchmark::State &state)
{
    HighlightJS engine;
    const LanguageDetector detector(&engine);
    const QString code = input(20000);
    detector.detect(code);
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detect(code));
}
BENCHMARK(BM_Detect_20k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The same for 20,000 characters of prose, which never needs highlight.js's detection.
void BM_Detect_Prose20k(benchmark::State &state)
{
    HighlightJS engine;
    const LanguageDetector detector(&engine);
    const QString prose = QStringLiteral(
        "We walked along the river for most of the afternoon and talked about the summer plans.\n"
        "Later the rain came down hard, so we sheltered under the old stone bridge for an hour.\n"
        "By the time we got home the soup was cold, but nobody minded at all that evening.\n\n")
                              .repeated(100)
                              .left(20000);
    detector.detect(prose);
    for (auto _ : state)
        benchmark::DoNotOptimize(detector.detect(prose));
}
BENCHMARK(BM_Detect_Prose20k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// What keeping the detector's script context costs: resident memory after ten detections of
// code in a fresh context, and what is still held once the context was given back, at once
// and 5 s later (the time is that of the ten detections). Run it alone: a context made earlier
// leaves its pages with the allocator.
void BM_DetectorMemory(benchmark::State &state)
{
    const QString code = input(20000);
    const auto resident = [] { return bench::residentMegabytes(QCoreApplication::applicationPid()); };
    for (auto _ : state) {
        HighlightJS engine;
        const LanguageDetector detector(&engine);
        const double before = resident();
        for (int i = 0; i < 10; ++i)
            benchmark::DoNotOptimize(detector.detect(code.left(20000 - i)));
        const double loaded = resident();
        state.PauseTiming();
        engine.unloadHighlightJS();
        state.counters["kept_at_release_MB"] = resident() - before;
        // Whatever JavaScriptCore's allocator still holds it hands back in the background.
        QThread::sleep(5);
        state.counters["loaded_MB"] = loaded - before;
        state.counters["kept_after_release_MB"] = resident() - before;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DetectorMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "quillet.info=false");
    return quillet::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
