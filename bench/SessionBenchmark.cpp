// Saving and restoring a large session: 100 tabs holding 10 MB of text in all, a quarter of
// them file tabs with bookmarks, in a tree of split panes. Restoring is measured as the start-up
// of a whole tab store over the file, which is what a launch pays.
#include "BenchmarkMain.h"
#include "model/PaneNodeData.h"
#include "model/SessionData.h"
#include "model/SessionFile.h"
#include "model/SessionWriter.h"
#include "model/SplitNodeData.h"
#include "model/TabStore.h"
#include "model/CloudSyncService.h"
#include "model/LanguageDetection.h"
#include "platform/desktop/Alerts.h"
#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileBookmark.h"
#include "platform/files/TextFile.h"
#include "platform/preferences/KeyValueCloudStore.h"
#include "platform/scheduling/ManualScheduler.h"
#include "platform/core/NotificationCenter.h"
#include "platform/files/ScopedFileAccess.h"
#include "platform/scheduling/SerialQueue.h"
#include "platform/preferences/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quillet;

namespace {

constexpr int kTabCount = 100;
constexpr qsizetype kTotalBytes = 10 * 1024 * 1024;

// About `bytes` of UTF-8 prose and code with the characters that cost the most to escape and
// encode: quotes, backslashes, tabs, line breaks, accents and emoji.
QString sampleText(int seed, qsizetype bytes)
{
    static const QString lines[] = {
        QStringLiteral("- [ ] Call the plumber about the \"leaking\" tap\n"),
        QStringLiteral("    if (path.endsWith(\"\\\\\")) { return C:\\Users\\ann; }\t// edge case\r\n"),
        QStringLiteral("Café au lait, crème brûlée, naïve résumé, smörgåsbord 😀🎉\n"),
        QStringLiteral("The quick brown fox jumps over the lazy dog. 0123456789 {}[]()<>/\n"),
        QStringLiteral("## Notes for %1\n\n"),
    };
    QString text;
    text.reserve(bytes);
    int i = seed;
    while (text.size() < bytes) {
        text += lines[i % 5].contains(u'%') ? lines[i % 5].arg(seed) : lines[i % 5];
        i += 3;
    }
    // Non-ASCII characters take more than one byte: cut to the byte budget.
    while (text.toUtf8().size() > bytes)
        text.chop(text.size() / 50 + 1);
    return text;
}

LayoutNode layoutFor(const QList<TabData> &tabs, qsizetype from, qsizetype to, int depth)
{
    if (depth == 0 || to - from < 2) {
        PaneNodeData pane;
        for (qsizetype i = from; i < to; ++i)
            pane.tabIDs.append(tabs.at(i).id);
        pane.selectedTabID = pane.tabIDs.value(0);
        return LayoutNode::pane(pane);
    }
    const qsizetype middle = (from + to) / 2;
    SplitNodeData split;
    split.orientation = depth % 2 ? QStringLiteral("horizontal") : QStringLiteral("vertical");
    split.dividerPosition = 0.5 + depth * 0.01;
    split.first = layoutFor(tabs, from, middle, depth - 1);
    split.second = layoutFor(tabs, middle, to, depth - 1);
    return LayoutNode::split(split);
}

class SessionFixture
{
public:
    SessionFixture()
        : paths(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")), dir.filePath(QStringLiteral("home")))
    {
        QDir(dir.path()).mkpath(QStringLiteral("files"));
        SessionData session;
        for (int i = 0; i < kTabCount; ++i) {
            TabData tab;
            tab.id = QUuid::createUuid();
            tab.content = sampleText(i, kTotalBytes / kTabCount);
            tab.name = QStringLiteral("Tab %1").arg(i);
            tab.language = i % 3 ? QStringLiteral("plain") : QStringLiteral("markdown");
            tab.isDirty = i % 2;
            tab.cursorPosition = i * 17;
            tab.lastModified = Timestamp(760000000.0 + i * 0.123456789);
            if (i % 4 == 0) {
                const QString path = dir.filePath(QStringLiteral("files/file%1.md").arg(i));
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write(tab.content.toString().toUtf8());
                file.close();
                tab.name = QStringLiteral("file%1.md").arg(i);
                tab.fileURL = QUrl::fromLocalFile(path);
                tab.bookmark = FileBookmark::create(path);
                tab.languageLocked = true;
            }
            session.tabs.append(tab);
        }
        session.selectedTabID = session.tabs.at(7).id;
        session.layout = layoutFor(session.tabs, 0, session.tabs.size(), 4);
        sessionBytes = session.toJson();
        writeSession();
    }

    void writeSession()
    {
        QDir().mkpath(paths.applicationSupportDirectory());
        QFile file(QDir(paths.applicationSupportDirectory()).filePath(QStringLiteral("session.json")));
        file.open(QIODevice::WriteOnly);
        file.write(sessionBytes);
    }

    std::unique_ptr<TabStore> makeStore(SerialQueue *saveQueue = nullptr)
    {
        return std::make_unique<TabStore>(TabStore::Dependencies{
            paths, scheduler, scheduler, defaults, notifications, CloudSyncService::shared(), LanguageDetection::shared(),
            Alerts::shared(), KeyValueCloudStore::defaultStore(), ScopedFileAccess::shared(), saveQueue});
    }

    QTemporaryDir dir;
    AppPaths paths;
    ManualScheduler scheduler;
    MemoryUserDefaults defaults{QVariantMap{{QStringLiteral("kvsTabsMigrated"), true}}};
    NotificationCenter notifications;
    QByteArray sessionBytes;
};

SessionFixture &fixture()
{
    static SessionFixture f;
    return f;
}

void BM_SaveSession(benchmark::State &state)
{
    SessionFixture &f = fixture();
    auto store = f.makeStore();
    store->setCurrentLayout(store->savedLayout());
    for (auto _ : state)
        store->saveSession();
    state.SetBytesProcessed(state.iterations() * f.sessionBytes.size());
    state.counters["file_MB"] = static_cast<double>(f.sessionBytes.size()) / (1024.0 * 1024.0);
}

// What typing waits for when a save falls due: the main thread's share of a scheduled write,
// which hands the session to the save queue. Each write lands before the next iteration.
void BM_ScheduledSaveMainThread(benchmark::State &state)
{
    SessionFixture &f = fixture();
    auto store = f.makeStore(&TabStore::saveQueue());
    store->setCurrentLayout(store->savedLayout());
    // A tab locked to its language, so no detection falls due with the write.
    const QUuid id = store->tabs().at(0).id;
    QString text = store->tabs().at(0).content;
    for (auto _ : state) {
        state.PauseTiming();
        text.append(u'x');
        store->updateContent(id, text);
        state.ResumeTiming();
        f.scheduler.advance(TabStore::kSaveMaxWait);
        state.PauseTiming();
        store->waitForSessionWrites();
        state.ResumeTiming();
    }
}

void BM_RestoreSession(benchmark::State &state)
{
    SessionFixture &f = fixture();
    f.writeSession();
    for (auto _ : state) {
        auto store = f.makeStore();
        benchmark::DoNotOptimize(store->tabs().size());
        state.PauseTiming();
        if (store->tabs().size() != kTabCount)
            state.SkipWithError("the session did not restore");
        store.reset(); // destroying the store is not part of a launch
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.sessionBytes.size());
}

void BM_EncodeSession(benchmark::State &state)
{
    const auto session = SessionData::fromJson(fixture().sessionBytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(session->toJson());
}

void BM_DecodeSession(benchmark::State &state)
{
    const QByteArray &bytes = fixture().sessionBytes;
    for (auto _ : state)
        benchmark::DoNotOptimize(SessionData::fromJson(bytes));
}

// One keystroke in a 100 KB tab: the store's share of typing.
void BM_UpdateContentKeystroke(benchmark::State &state)
{
    SessionFixture &f = fixture();
    auto store = f.makeStore();
    const TabData &tab = store->tabs().at(1);
    const QUuid id = tab.id;
    QString text = tab.content;
    for (auto _ : state) {
        text.append(u'x');
        store->updateContent(id, text);
    }
}

// The session write with one tab holding a large opened file, as every debounced save after a
// keystroke in it pays; one of the figures behind the size limit of opened files.
void BM_SaveSessionWithLargeTab(benchmark::State &state)
{
    SessionFixture &f = fixture();
    SessionData session;
    TabData tab;
    tab.id = QUuid::createUuid();
    tab.name = QStringLiteral("large.txt");
    tab.content = sampleText(1, state.range(0));
    tab.language = QStringLiteral("plain");
    session.tabs.append(tab);
    const SessionFile file(f.dir.filePath(QStringLiteral("large-session.json")));
    for (auto _ : state) {
        if (!file.write(session)) {
            state.SkipWithError("the session could not be written");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Saving a file tab of 16 MB (the largest file that opens), as Save does it (check:1): the file is
// first read and compared with what the tab last read or wrote, then written. check:0 writes the
// same bytes the same way without looking first, as saving did before the check.
void BM_SaveLargeFileTab(benchmark::State &state)
{
    SessionFixture &f = fixture();
    const QString path = f.dir.filePath(QStringLiteral("files/large-save.txt"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(sampleText(3, TextFile::kMaximumSize).toUtf8());
    file.close();
    auto store = f.makeStore();
    store->openFile(QUrl::fromLocalFile(path));
    const QUuid id = store->tabs().constLast().id;
    if (store->tabs().constLast().fileURL != QUrl::fromLocalFile(path)) {
        state.SkipWithError("the file did not open");
        return;
    }
    const bool check = state.range(0) != 0;
    for (auto _ : state) {
        const bool ok = check ? store->saveFile(id)
                              : TextFile::write(path, LineEndings::apply(store->tab(id)->content, store->lineEndingStyle(id)));
        if (!ok) {
            state.SkipWithError("the file could not be saved");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}

// The resident memory now and at its peak since the peak was last reset, in MB.
double residentMB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').constFirst().toDouble() / 1024.0;
    }
    return 0;
}

void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A 50 MB session (one tab) written as the session writer does it, a piece at a time, against the
// whole-buffer way: the whole encoding in memory and the file read whole to compare it with. To
// a missing file (file:0), to one that holds the session already (file:1) and to one that holds
// it with a character changed in the middle (file:2), as after a key typed there. Times, and the
// memory the write took beyond what was resident before (peak_extra_MB).
enum class Way { Whole, Streamed };

const SessionData &largeSession()
{
    static const SessionData session = [] {
        SessionData made;
        TabData tab;
        tab.id = QUuid::createUuid();
        tab.name = QStringLiteral("large.txt");
        tab.content = sampleText(7, 50'000'000);
        tab.language = QStringLiteral("plain");
        made.tabs.append(tab);
        return made;
    }();
    return session;
}

void BM_WriteLargeSession(benchmark::State &state)
{
    const Way way = Way(state.range(0));
    const int existing = int(state.range(1));
    SessionFixture &f = fixture();
    const QString path = f.dir.filePath(QStringLiteral("large-write.json"));
    const SessionData &session = largeSession();
    SessionData edited = session;
    edited.tabs.first().content.apply({edited.tabs.first().content.size() / 2, 1, QStringLiteral("#")});
    double peakExtra = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        if (existing != 0 && !SessionFile(path).write(existing == 1 ? session : edited))
            state.SkipWithError("the session could not be written");
        resetPeakResident();
        const double resident = residentMB("VmRSS:");
        state.ResumeTiming();
        bool ok = false;
        if (way == Way::Streamed) {
            SessionWriter writer(path, nullptr);
            ok = writer.writeNow(session);
        } else {
            const QByteArray json = session.toJson();
            QFile file(path);
            const bool holds = file.size() == json.size() && file.open(QIODevice::ReadOnly) && file.readAll() == json;
            ok = holds || AtomicFile::write(path, json, AtomicFile::Mode::Private);
        }
        state.PauseTiming();
        if (!ok)
            state.SkipWithError("the session could not be written");
        peakExtra = residentMB("VmHWM:") - resident;
        state.ResumeTiming();
    }
    state.counters["peak_extra_MB"] = peakExtra;
}

} // namespace

BENCHMARK(BM_WriteLargeSession)->ArgsProduct({{int(Way::Whole), int(Way::Streamed)}, {0, 1, 2}})->ArgNames({"streamed", "file"})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveSession)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScheduledSaveMainThread)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_SaveSessionWithLargeTab)->Arg(1'000'000)->Arg(4'000'000)->Arg(8'000'000)->Arg(16'000'000)->Arg(32'000'000)->Arg(64'000'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveLargeFileTab)->ArgName("check")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RestoreSession)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSession)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSession)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateContentKeystroke)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return quillet::bench::runBenchmarks<QCoreApplication>(argc, argv);
}
