#include "text/HighlightLanguageDetection.h"

#include "platform/MainThread.h"
#include "text/HighlightJS.h"
#include "text/LanguageDetector.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace quillet {

HighlightLanguageDetection::HighlightLanguageDetection()
    : HighlightLanguageDetection(QString::fromLatin1(HighlightJS::kLibraryResource))
{
}

HighlightLanguageDetection::HighlightLanguageDetection(const QString &libraryPath)
    // Made here, where the font database may be asked; its script context is made on the
    // queue, at the first detection.
    : m_highlighter(std::make_unique<HighlightJS>(libraryPath))
    , m_detector(std::make_unique<LanguageDetector>(m_highlighter.get()))
    , m_mainThreadReceiver(std::make_unique<QObject>())
    , m_queue(QStringLiteral("Quillet.LanguageDetection"))
{
    requireMainThread("HighlightLanguageDetection");
}

HighlightLanguageDetection::~HighlightLanguageDetection()
{
    // Detections still queued are of no use to anyone now; the one under way cannot be
    // interrupted and is waited for. JavaScriptCore must tear its context down on its own thread.
    m_stopping = true;
    m_queue.sync([this] {
        m_detector.reset();
        m_highlighter.reset();
    });
}

LanguageDetection::Result HighlightLanguageDetection::detectHere(const QString &text, const QString &name,
                                                                 const std::optional<QUrl> &fileURL)
{
    const DetectionResult result =
        m_detector->detect(text, name.isEmpty() ? std::nullopt : std::optional<QString>(name), fileURL);
    return {result.language, result.confidence};
}

LanguageDetection::Result HighlightLanguageDetection::detect(const QString &text, const QString &name,
                                                             const std::optional<QUrl> &fileURL)
{
    Result result;
    m_queue.sync([&] { result = detectHere(text, name, fileURL); });
    return result;
}

void HighlightLanguageDetection::detectAsync(const QString &text, const QString &name,
                                             const std::optional<QUrl> &fileURL, QObject *receiver, Completion done)
{
    requireMainThread("HighlightLanguageDetection::detectAsync");
    // The guard is only ever tested on the main thread, where the receiver lives.
    m_queue.async([this, text, name, fileURL, guard = QPointer<QObject>(receiver), done = std::move(done)] {
        if (m_stopping)
            return;
        const Result result = detectHere(text, name, fileURL);
        QMetaObject::invokeMethod(
            m_mainThreadReceiver.get(),
            [guard, done, result] {
                if (guard)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

} // namespace quillet
