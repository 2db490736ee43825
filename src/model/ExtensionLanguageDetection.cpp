/*
 * Answers from the name or file URL through languageForNameOrURL() and never reads the text, so
 * editing it changes nothing.
 */
#include "model/ExtensionLanguageDetection.h"

namespace quillet {

LanguageDetection::Result ExtensionLanguageDetection::detect(const QString &, const QString &name,
                                                             const std::optional<QUrl> &fileURL)
{
    if (auto language = languageForNameOrURL(name, fileURL))
        return {*language, 100};
    return {QStringLiteral("plain"), 0};
}

} // namespace quillet
