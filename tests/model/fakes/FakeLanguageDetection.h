#pragma once

#include "model/LanguageDetection.h"

#include <QHash>
#include <QList>

namespace quillet::test {

// Answers detections from a table keyed by text, else with a fixed answer, and records each call.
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

    QHash<QString, Result> answers;
    Result fallback{QStringLiteral("plain"), 0};
    QList<Call> calls;
};

} // namespace quillet::test
