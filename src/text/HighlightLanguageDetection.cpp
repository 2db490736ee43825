#include "text/HighlightLanguageDetection.h"

#include "text/LanguageDetector.h"

namespace quillet {

LanguageDetection::Result HighlightLanguageDetection::detect(const QString &text, const QString &name,
                                                             const std::optional<QUrl> &fileURL)
{
    const DetectionResult result = LanguageDetector::shared().detect(
        text, name.isEmpty() ? std::nullopt : std::optional<QString>(name), fileURL);
    return {result.language, result.confidence};
}

} // namespace quillet
