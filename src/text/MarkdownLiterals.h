#pragma once

#include "text/LanguageDetector.h"

#include <QList>
#include <QStringView>

#include <optional>

namespace quillet {

// The parts of Markdown that are literal rather than prose, so a spell check leaves them
// alone: fenced code blocks, code spans, the targets of links and images ("(img/logo.png)",
// "[id]: https://..."), and autolinks ("<https://...>"). Each line is read on its own, with
// the fence still open above it; a code span that runs over a line break is not seen.
namespace MarkdownLiterals {

struct Range
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Range &) const = default;
};

using Fence = LanguageDetector::FenceOpener;

// The fence open after a line, given the one open before it: a line opens a fence, or closes
// the open one with a run of the same character at least as long and nothing after it.
std::optional<Fence> fenceAfter(const std::optional<Fence> &open, QStringView line);

// The literal ranges of a line outside fenced code, in order.
QList<Range> inLine(QStringView line);

} // namespace MarkdownLiterals

} // namespace quillet
