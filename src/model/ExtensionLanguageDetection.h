#pragma once

#include "model/LanguageDetection.h"

namespace quillet {

// Detection by file extension alone: a known extension with confidence 100, anything else
// "plain" with confidence 0. Serves until the detector over the highlighting engine is installed.
class ExtensionLanguageDetection final : public LanguageDetection
{
public:
    Result detect(const QString &text, const QString &name, const std::optional<QUrl> &fileURL) override;
};

} // namespace quillet
