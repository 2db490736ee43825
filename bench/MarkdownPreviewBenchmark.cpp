// The Markdown preview on a real display (run under xvfb-run): the time from turning the
// preview on to its first page shown, in a process whose web engine has not started yet
// (cold) and in one where it has (warm); the time from the last keystroke in a 100 KB document
// to the updated page, the 0.3 s pause included; and the memory an open preview adds, web
// engine processes included. The views come from the web preview module, as in the app, so the
// cold figure holds loading the web engine too.
#include "BenchmarkMain.h"
#include "MarkdownDocument.h"
#include "editor/theme/EditorTheme.h"
#include "preview/MarkdownPageRenderer.h"
#include "preview/MarkdownPreviewView.h"
#include "preview/WebPreviewModule.h"
#include "workspace/EditorCoordinator.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quillet;

namespace {

// Made on first use and ended with the application: its queue's thread cannot be stopped once
// the application is gone, as a static's destructor would try to.
std::unique_ptr<MarkdownPageRenderer> sharedRenderer;

MarkdownPageRenderer &renderer()
{
    if (!sharedRenderer) {
        sharedRenderer = std::make_unique<MarkdownPageRenderer>([] { return std::make_unique<MarkdownConverter>(); },
                                                                [] { return QStringLiteral("quillet"); });
        qAddPostRoutine([] { sharedRenderer.reset(); });
    }
    return *sharedRenderer;
}

// Proportional set size in bytes of a process and every process below it.
qint64 treePss(qint64 pid)
{
    qint64 total = 0;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').constFirst().toLongLong() * 1024;
        }
    }
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isNumber = false;
        const qint64 child = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            total += treePss(child);
    }
    return total;
}

WebPreviewModule &module()
{
    static WebPreviewModule shared({QStringLiteral(QUILLET_WEBPREVIEW_DIR)});
    return shared;
}

struct Preview
{
    std::unique_ptr<MarkdownPreviewView> view{module().makeView()};
    // The web view's own signal, known here by name only: its class lives in the module.
    QSignalSpy shown{view.get(), SIGNAL(pageShown(bool))};
};

// Turning the preview on: the page is rendered and a new view shows it.
bool toggleOn(Preview &preview, const QString &markdown)
{
    const std::optional<QString> page = renderer().renderPage(markdown, EditorTheme::dark());
    preview.view->resize(600, 800);
    preview.view->show();
    preview.view->showPage(*page, std::nullopt, EditorTheme::dark());
    return preview.shown.wait(60000);
}

void BM_PreviewToggle_Cold(benchmark::State &state)
{
    const QString markdown = bench::markdownDocument();
    const qint64 before = treePss(QCoreApplication::applicationPid());
    std::unique_ptr<Preview> preview;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        preview = std::make_unique<Preview>();
        if (!toggleOn(*preview, markdown)) {
            state.SkipWithError("no page shown");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    // Let the page settle before its memory is counted.
    QEventLoop settle;
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();
    state.counters["extra_MB"] = static_cast<double>(treePss(QCoreApplication::applicationPid()) - before) / 1e6;
}
BENCHMARK(BM_PreviewToggle_Cold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_PreviewToggle_Warm(benchmark::State &state)
{
    const QString markdown = bench::markdownDocument();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Preview preview;
        if (!toggleOn(preview, markdown)) {
            state.SkipWithError("no page shown");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_PreviewToggle_Warm)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// From the last keystroke: the 0.3 s pause, the render and the reloaded page with its place.
void BM_PreviewKeystrokeToPage_100k(benchmark::State &state)
{
    QString markdown = bench::markdownDocument();
    Preview preview;
    if (!toggleOn(preview, markdown)) {
        state.SkipWithError("no page shown");
        return;
    }
    int edit = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        markdown += QString::number(edit++ % 10);
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(EditorCoordinator::kPreviewRenderDelay), [&] {
            renderer().renderPageLater(markdown, EditorTheme::dark(), {}, [&](MarkdownRenderer::Rendered rendered) {
                preview.view->showPage(*rendered.page, std::nullopt, EditorTheme::dark());
            });
        });
        if (!preview.shown.wait(60000)) {
            state.SkipWithError("no page shown");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

BENCHMARK(BM_PreviewKeystrokeToPage_100k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QApplication>(argc, argv);
}
