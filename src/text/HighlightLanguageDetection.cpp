#include "text/HighlightLanguageDetection.h"

#include "platform/core/MainThread.h"
#include "text/HighlightJS.h"
#include "text/LanguageDetector.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <vector>

namespace quillet {

HighlightLanguageDetection::HighlightLanguageDetection()
    : HighlightLanguageDetection(QString::fromLatin1(HighlightJS::kLibraryResource))
{
}

HighlightLanguageDetection::HighlightLanguageDetection(const QString &libraryPath,
                                                       std::chrono::milliseconds idleRelease)
    // Made here, where the font database may be asked; its script context is made on the
    // queue, at the first detection.
    : m_libraryPath(libraryPath)
    , m_highlighter(std::make_unique<HighlightJS>(libraryPath))
    , m_detector(std::make_unique<LanguageDetector>(m_highlighter.get()))
    , m_mainThreadReceiver(std::make_unique<QObject>())
    , m_idleTimer(new QTimer(m_mainThreadReceiver.get()))
    , m_queue(QStringLiteral("Quillet.LanguageDetection"))
{
    requireMainThread("HighlightLanguageDetection");
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(idleRelease);
    QObject::connect(m_idleTimer, &QTimer::timeout, m_mainThreadReceiver.get(), [this] {
        // Behind any detection still queued; a later one loads the library again.
        m_queue.async([this] {
            if (m_highlighter)
                m_highlighter->unloadHighlightJS();
        });
    });
}

HighlightLanguageDetection::~HighlightLanguageDetection()
{
    if (m_stopping.exchange(true))
        return;
    // Detections still queued are of no use to anyone now; the one under way cannot be
    // interrupted. JavaScriptCore must tear its context down on its own thread: ending the queue
    // (declared last, so ended first) runs the teardown queued here.
    m_queue.async([this] {
        m_detector.reset();
        m_highlighter.reset();
    });
}

void HighlightLanguageDetection::stop()
{
    if (m_stopping.exchange(true))
        return;
    m_idleTimer->stop();
    m_queue.async([this] {
        m_detector.reset();
        // The process is ending: collecting a script heap of a hundred megabytes would only
        // delay that. The context stays reachable, unused, until the process is gone.
        static auto *const keptUntilExit = new std::vector<std::unique_ptr<HighlightJS>>;
        keptUntilExit->push_back(std::move(m_highlighter));
    });
}

QByteArray HighlightLanguageDetection::revision()
{
    requireMainThread("HighlightLanguageDetection::revision");
    if (!m_revision) {
        QFile library(m_libraryPath);
        m_revision = library.open(QIODevice::ReadOnly)
                         ? QCoreApplication::applicationVersion().toUtf8() + " highlight.js "
                               + QCryptographicHash::hash(library.readAll(), QCryptographicHash::Sha256).toHex()
                         : QByteArray();
    }
    return *m_revision;
}

bool HighlightLanguageDetection::isScriptEngineLoaded()
{
    bool loaded = false;
    m_queue.sync([&] { loaded = m_highlighter && m_highlighter->isHighlightJSLoaded(); });
    return loaded;
}

void HighlightLanguageDetection::noteRequest()
{
    if (!m_stopping && QThread::currentThread() == m_idleTimer->thread())
        m_idleTimer->start();
}

void HighlightLanguageDetection::noteAsyncDetectionDone()
{
    if (m_asyncPending.fetch_sub(1) != 1 || !m_isBurst.exchange(false))
        return;
    // A single detection (one after typing pauses) keeps the context for the next one until
    // the idle time has passed; a burst is over, and the next one is far off.
    if (m_highlighter)
        m_highlighter->unloadHighlightJS();
}

LanguageDetection::Result HighlightLanguageDetection::detectHere(const QString &text, const QString &name,
                                                                 const std::optional<QUrl> &fileURL)
{
    if (!m_detector)
        return {QStringLiteral("plain"), 0};
    const DetectionResult result =
        m_detector->detect(text, name.isEmpty() ? std::nullopt : std::optional<QString>(name), fileURL);
    return {result.language, result.confidence};
}

LanguageDetection::Result HighlightLanguageDetection::detect(const QString &text, const QString &name,
                                                             const std::optional<QUrl> &fileURL)
{
    noteRequest();
    Result result;
    m_queue.sync([&] { result = detectHere(text, name, fileURL); });
    // Idle from the end of the detection on: a long one must not count as idle time.
    noteRequest();
    return result;
}

void HighlightLanguageDetection::detectAsync(const QString &text, const QString &name,
                                             const std::optional<QUrl> &fileURL, QObject *receiver, Completion done)
{
    requireMainThread("HighlightLanguageDetection::detectAsync");
    noteRequest();
    if (m_asyncPending.fetch_add(1) > 0)
        m_isBurst = true;
    // The guard is only ever tested on the main thread, where the receiver lives.
    m_queue.async([this, text, name, fileURL, guard = QPointer<QObject>(receiver), done = std::move(done)] {
        if (m_stopping)
            return;
        const Result result = detectHere(text, name, fileURL);
        noteAsyncDetectionDone();
        // The receiver is ours: the call is dropped with it.
        QMetaObject::invokeMethod(
            m_mainThreadReceiver.get(),
            [this, guard, done, result] {
                noteRequest();
                if (guard)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

} // namespace quillet
