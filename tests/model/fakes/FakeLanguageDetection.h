#pragma once

#include "model/LanguageDetection.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <utility>

namespace quillet::test {

// Answers detections from a table keyed by text, else with a fixed answer, and records each call.
// With `deferAnswers`, asynchronous requests wait until answerPending(), as a detector working
// elsewhere would keep them while the main thread goes on.
class FakeLanguageDetection final : public LanguageDetection
{
public:
    struct Call
    {
        QString text;
        QString name;
        std::optional<QUrl> fileURL;
    };

    Result detect(const QString &text, const QString &name, const std::optional<QUrl> &fileURL) override
    {
        calls.append({text, name, fileURL});
        return answers.value(text, fallback);
    }

    void detectAsync(const QString &text, const QString &name, const std::optional<QUrl> &fileURL, QObject *receiver,
                     Completion done) override
    {
        if (!deferAnswers) {
            done(detect(text, name, fileURL));
            return;
        }
        m_pending.append({detect(text, name, fileURL), receiver, std::move(done)});
    }

    // Delivers the waiting answers in the order they were asked for, except to receivers
    // that are gone.
    void answerPending()
    {
        const auto pending = std::exchange(m_pending, {});
        for (const Pending &answer : pending) {
            if (answer.receiver)
                answer.done(answer.result);
        }
    }

    qsizetype pendingCount() const { return m_pending.size(); }

    QByteArray revision() override { return detectorRevision; }

    QHash<QString, Result> answers;
    Result fallback{QStringLiteral("plain"), 0};
    QList<Call> calls;
    bool deferAnswers = false;
    QByteArray detectorRevision = "fake detector 1";

private:
    struct Pending
    {
        Result result;
        QPointer<QObject> receiver;
        Completion done;
    };
    QList<Pending> m_pending;
};

} // namespace quillet::test
