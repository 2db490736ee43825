// The Markdown renderer on 100 KB of Markdown with 20 fenced code blocks in five languages:
// marked and highlight.js in our JavaScriptCore host alone, and the whole page; and on 100 KB
// of plain links. The same documents under node: bench/run-markdown-vs-node.sh.
//   bench_markdown [--write-document=PATH] [--write-links-document=PATH] [benchmark options]
#include "MarkdownDocument.h"
#include "editor/theme/EditorTheme.h"
#include "preview/MarkdownPageRenderer.h"
#include "text/MarkdownConverter.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace quillet;

namespace {

// marked and highlight.js alone, in one converter that every body benchmark shares.
void convertRepeatedly(benchmark::State &state, const QString &document)
{
    static MarkdownConverter converter;
    if (converter.convert(document).status != MarkdownConverter::Status::Converted) {
        state.SkipWithError("marked did not load");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(document));
    state.SetBytesProcessed(state.iterations() * document.size());
}

void BM_MarkdownBody_100k(benchmark::State &state)
{
    convertRepeatedly(state, bench::markdownDocument());
}
BENCHMARK(BM_MarkdownBody_100k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_MarkdownPage_100k(benchmark::State &state)
{
    MarkdownPageRenderer renderer([] { return std::make_unique<MarkdownConverter>(); },
                                  [] { return QStringLiteral("quillet"); });
    const QString document = bench::markdownDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.renderPage(document, EditorTheme::dark()));
}
BENCHMARK(BM_MarkdownPage_100k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_MarkdownLinks_100k(benchmark::State &state)
{
    convertRepeatedly(state, bench::linksDocument());
}
BENCHMARK(BM_MarkdownLinks_100k)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Where the renderer stops converting: the time a document at the limit holds the thread.
void BM_MarkdownBody_AtLimit(benchmark::State &state)
{
    static MarkdownConverter converter;
    QString document;
    const QString sample = bench::markdownDocument();
    while (document.size() < MarkdownPageRenderer::kMaximumLength)
        document += sample;
    document.truncate(MarkdownPageRenderer::kMaximumLength);
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.convert(document));
}
BENCHMARK(BM_MarkdownBody_AtLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Writes the documents for the node side instead of timing.
    bool wrote = false;
    for (int i = 1; i < argc; ++i) {
        for (const auto &[option, document] :
             {std::pair{"--write-document=", &bench::markdownDocument}, std::pair{"--write-links-document=", &bench::linksDocument}}) {
            const size_t length = std::strlen(option);
            if (std::strncmp(argv[i], option, length) != 0)
                continue;
            QFile file(QString::fromLocal8Bit(argv[i] + length));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return 1;
            file.write(document(100'000).toUtf8());
            wrote = true;
        }
    }
    if (wrote)
        return 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
