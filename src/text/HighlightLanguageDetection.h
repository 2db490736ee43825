#pragma once

#include "model/LanguageDetection.h"

namespace quillet {

// The stores' language detection answered by the detector over highlight.js. Installed at
// start-up, before the tab store exists.
class HighlightLanguageDetection final : public LanguageDetection
{
public:
    Result detect(const QString &text, const QString &name, const std::optional<QUrl> &fileURL) override;
};

} // namespace quillet
