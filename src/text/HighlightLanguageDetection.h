#pragma once

#include "model/LanguageDetection.h"
#include "platform/scheduling/SerialQueue.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class QObject;
class QTimer;

namespace quillet {

class HighlightJS;
class LanguageDetector;

// The stores' language detection answered by the detector over highlight.js. Installed at
// start-up, before the tab store exists.
//
// The detector and its highlight.js context live on a thread of their own
// ("Quillet.LanguageDetection"), so that detecting a long text never holds up the window.
// Destroying this object waits for the detection under way, drops the ones still queued and
// tears the script context down on its own thread.
//
// The script context holds tens of megabytes; once no detection has been asked for or answered
// during `idleRelease`, it is given back, and the next detection makes a new one. A burst of
// detections asked for together (every tab's at launch, a batch of opened files) gives it back
// as soon as the last of them is answered, with the heap the burst freed.
class HighlightLanguageDetection final : public LanguageDetection
{
public:
    static constexpr std::chrono::milliseconds kIdleRelease{60'000};

    HighlightLanguageDetection();
    // For tests: a highlight.js stand-in from another file or resource path.
    explicit HighlightLanguageDetection(const QString &libraryPath,
                                        std::chrono::milliseconds idleRelease = kIdleRelease);
    ~HighlightLanguageDetection() override;

    // The application is quitting: drops the queued detections and lets go of the script
    // context behind the one under way without tearing it down, so that ending later waits as
    // little as possible. Detections asked for from now on answer "plain".
    void stop();
    // Asynchronous detections wait from hold() until release(), when they start in order.
    void hold() { m_queue.hold(); }
    void release() { m_queue.release(); }
    // Whether the script context exists now; waits for the detection thread.
    bool isScriptEngineLoaded();

    // Waits for the detection thread.
    Result detect(const QString &text, const QString &name, const std::optional<QUrl> &fileURL) override;
    void detectAsync(const QString &text, const QString &name, const std::optional<QUrl> &fileURL, QObject *receiver,
                     Completion done) override;
    // The application's version and a digest of the highlight.js library; empty when the library
    // cannot be read.
    QByteArray revision() override;

private:
    Result detectHere(const QString &text, const QString &name, const std::optional<QUrl> &fileURL);
    // Starts the idle time again; on the main thread only (elsewhere it does nothing).
    void noteRequest();
    // On the queue, after an asynchronous detection: the last one of a burst gives the script
    // context back.
    void noteAsyncDetectionDone();

    QString m_libraryPath;
    // Main thread only; made at the first call.
    std::optional<QByteArray> m_revision;
    // Used only on the queue's thread, where they are also destroyed.
    std::unique_ptr<HighlightJS> m_highlighter;
    std::unique_ptr<LanguageDetector> m_detector;
    // Lives on the main thread; answers are delivered through its event queue, so none arrives
    // once this object is gone.
    std::unique_ptr<QObject> m_mainThreadReceiver;
    // On the main thread, restarted by every request.
    QTimer *m_idleTimer = nullptr;
    std::atomic<bool> m_stopping = false;
    // Asynchronous detections asked for and not yet done, and whether more than one was waiting
    // at once since the queue was last empty.
    std::atomic<int> m_asyncPending = 0;
    std::atomic<bool> m_isBurst = false;
    // Declared last so that it ends first, while everything its work uses still exists.
    SerialQueue m_queue;
};

} // namespace quillet
