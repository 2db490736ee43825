// The search across tabs at each keystroke of a query: 100 tabs holding 10 MB of text in all,
// prose and code with accents, emoji and CR LF lines. Measured per query, as typed one letter
// more each time: the search alone, and the panel's whole refresh (search, rows, list reset).
// A query found nowhere walks every text to its end, the slowest case; a common one stops each
// tab at 50 matches and pays for the excerpts.
//   QT_QPA_PLATFORM=offscreen ./bench/bench_global_search --benchmark_repetitions=5
#include "BenchmarkMain.h"
#include "search/GlobalSearch.h"
#include "search/GlobalSearchView.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace quillet;

namespace {

constexpr int kTabCount = 100;
constexpr qsizetype kTextPerTab = 10 * 1024 * 1024 / kTabCount / 2; // UTF-16 units: 10 MB in all

// Words of prose and code, some with accents or emoji; lines of about 70 characters.
QString tabText(std::uint32_t seed)
{
    static const QStringList words = {
        u"the"_qs,    u"quick"_qs,  u"brown"_qs,   u"fox"_qs,     u"jumps"_qs,    u"over"_qs,  u"lazy"_qs,
        u"dog"_qs,    u"café"_qs,   u"crème"_qs,   u"brûlée"_qs,  u"naïve"_qs,    u"résumé"_qs, u"Straße"_qs,
        u"return"_qs, u"if"_qs,     u"(x)"_qs,     u"{"_qs,       u"}"_qs,        u"const"_qs, u"value;"_qs,
        u"😀"_qs,     u"👍🏽"_qs,    u"meeting"_qs, u"notes"_qs,   u"- [ ]"_qs,    u"call"_qs,  u"plumber"_qs,
    };
    QString text;
    text.reserve(kTextPerTab + 100);
    std::uint32_t state = seed * 2654435761u + 1;
    qsizetype lineLength = 0;
    while (text.size() < kTextPerTab) {
        state = state * 1664525u + 1013904223u;
        text += words[qsizetype((state >> 8) % words.size())];
        lineLength += 6;
        if (lineLength > 70) {
            text += (state & 1) ? u"\r\n"_qs : u"\n"_qs;
            lineLength = 0;
        } else {
            text += u' ';
        }
    }
    return text;
}

const QList<GlobalSearch::Source> &sources()
{
    static const QList<GlobalSearch::Source> tabs = [] {
        QList<GlobalSearch::Source> made;
        for (int i = 0; i < kTabCount; ++i)
            made.append({QUuid::createUuid(), u"Tab %1"_qs.arg(i), tabText(std::uint32_t(i))});
        return made;
    }();
    return tabs;
}

// The queries of the benchmarks, each one keystroke further than the one before.
const QStringList kQueries = {u"z"_qs,   u"ze"_qs,   u"zeb"_qs,  u"zebr"_qs, u"zebra"_qs, // found nowhere after "z"
                              u"b"_qs,   u"br"_qs,   u"brû"_qs,  u"brûl"_qs, u"brûlée"_qs, // accented
                              u"STR"_qs, u"STRASSE"_qs,                                   // case folded
                              u"lazy d"_qs, u"lazy dx"_qs};

// The first search of a process also builds the case-folding tables.
void BM_FoldingTablesOnce(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GlobalSearch::search(u"x"_qs, {}));
}
BENCHMARK(BM_FoldingTablesOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SearchPerKeystroke(benchmark::State &state)
{
    const QString query = kQueries.at(state.range(0));
    state.SetLabel(query.toStdString());
    const QList<GlobalSearch::Source> &tabs = sources();
    GlobalSearch::search(query, tabs); // the folding tables are built once per process
    qsizetype matches = 0;
    for (auto _ : state) {
        const QList<GlobalSearchTabResult> results = GlobalSearch::search(query, tabs);
        matches = 0;
        for (const GlobalSearchTabResult &result : results)
            matches += result.matches.size();
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_SearchPerKeystroke)->DenseRange(0, int(kQueries.size()) - 1)->Unit(benchmark::kMillisecond);

void BM_PanelRefreshPerKeystroke(benchmark::State &state)
{
    const QString query = kQueries.at(state.range(0));
    state.SetLabel(query.toStdString());
    GlobalSearchView view;
    view.resize(600, 420);
    view.tabsProvider = [] { return sources(); };
    view.searchField()->setText(query);
    for (auto _ : state) {
        view.refreshResults();
        benchmark::DoNotOptimize(view.rows().size());
    }
    state.counters["rows"] = double(view.rows().size());
}
BENCHMARK(BM_PanelRefreshPerKeystroke)->DenseRange(0, int(kQueries.size()) - 1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QApplication>(argc, argv);
}
