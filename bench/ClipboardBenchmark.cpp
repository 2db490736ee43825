// The clipboard history: a search over a full history of 1-10 KB texts, loading a full history
// at launch, and what one capture of a 1 MB copied text costs on the main thread.
//   ./bench/bench_clipboard --benchmark_repetitions=5
#include "BenchmarkMain.h"
#include "ClipboardHistory.h"
#include "fakes/ClipboardHarness.h"
#include "platform/scheduling/SerialQueue.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

using quillet::ClipboardEntry;
using quillet::ClipboardStore;
using quillet::Seconds;
using quillet::test::ClipboardHarness;
using quillet::bench::fullHistory;
using quillet::bench::someText;

// One query per run: a word that is nowhere, two words in the middle, a single letter, and
// common letters that are nowhere together.
void BM_SearchFullHistory(benchmark::State &state)
{
    ClipboardHarness h;
    quillet::test::writeFile(h.historyPath(), ClipboardEntry::encodeList(fullHistory(0)));
    const auto store = h.makeStore();
    const QString query = QStringList{QStringLiteral("zebra"), QStringLiteral("HISTORY quill"), QStringLiteral("x"), QStringLiteral("tea set")}.at(
        int(state.range(0)));
    store->search(query, false); // the first search after a change folds the texts
    for (auto _ : state)
        benchmark::DoNotOptimize(store->search(query, false).size());
}
BENCHMARK(BM_SearchFullHistory)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_LoadFullHistoryWithImages(benchmark::State &state)
{
    ClipboardHarness h;
    const QList<ClipboardEntry> entries = fullHistory(100);
    // The image files are there, as after a real run; loading must not read them.
    for (const ClipboardEntry &entry : entries) {
        if (entry.imageFileName)
            quillet::test::writeFile(h.imagesFolder() + u'/' + *entry.imageFileName, QByteArray(200 * 1024, 'x'));
    }
    quillet::test::writeFile(h.historyPath(), ClipboardEntry::encodeList(entries));
    for (auto _ : state) {
        const auto store = h.makeStore();
        benchmark::DoNotOptimize(store->entries().size());
    }
}
BENCHMARK(BM_LoadFullHistoryWithImages)->Unit(benchmark::kMillisecond);

void BM_CaptureOneMegabyteText(benchmark::State &state)
{
    ClipboardHarness h;
    quillet::test::writeFile(h.historyPath(), ClipboardEntry::encodeList(fullHistory(0)));
    const auto store = h.makeStore();
    store->startMonitoring();
    QRandomGenerator random(11);
    const QString big = someText(random, 1024 * 1024);
    int copies = 0;
    for (auto _ : state) {
        // Each copy differs from the newest entry only at its end, the worst case of the comparison.
        h.pasteboard.copyText(big + QString::number(++copies));
        store->checkPasteboard();
    }
    state.counters["entries"] = double(store->entries().size());
}
// Bounded: every capture keeps its megabyte.
BENCHMARK(BM_CaptureOneMegabyteText)->Iterations(100)->Unit(benchmark::kMillisecond);

// A capture of a 1 MB text and the debounced save that follows it, as far as they keep the
// main thread busy: the save itself runs on its own queue.
void BM_CaptureAndSaveOnTheMainThread(benchmark::State &state)
{
    quillet::SerialQueue queue(QStringLiteral("bench.ClipboardSave"));
    ClipboardHarness h;
    h.saveQueue = &queue;
    quillet::test::writeFile(h.historyPath(), ClipboardEntry::encodeList(fullHistory(0)));
    const auto store = h.makeStore();
    store->startMonitoring();
    QRandomGenerator random(11);
    const QString big = someText(random, 1024 * 1024);
    int copies = 0;
    for (auto _ : state) {
        h.pasteboard.copyText(big + QString::number(++copies));
        h.scheduler.advance(ClipboardStore::kPollInterval);
        h.scheduler.advance(ClipboardStore::kSaveDelay);
    }
}
BENCHMARK(BM_CaptureAndSaveOnTheMainThread)->Iterations(30)->Unit(benchmark::kMillisecond);

// The whole save, wherever it runs: on a full history of 1-10 KB texts.
void BM_SaveFullHistory(benchmark::State &state)
{
    ClipboardHarness h;
    quillet::test::writeFile(h.historyPath(), ClipboardEntry::encodeList(fullHistory(0)));
    const auto store = h.makeStore();
    for (auto _ : state)
        store->saveNow();
}
BENCHMARK(BM_SaveFullHistory)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return quillet::bench::runBenchmarks<QGuiApplication>(argc, argv);
}
