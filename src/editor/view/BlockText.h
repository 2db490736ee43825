#pragma once

#include <QString>
#include <QTextBlock>

namespace quillet {

// Reading a few characters of a text block. QTextBlock::text() copies the whole block, which
// for a line of megabytes costs milliseconds, and layout and hit-testing ask about a block
// many times per paint: they read only the characters they look at.
namespace BlockText {

// A block no longer than this is read whole to take a few of its characters.
constexpr int kWholeBlockLength = 4096;

// The characters of the block from `from` on, at most `length` of them (fewer at its end).
QString slice(const QTextBlock &block, int from, int length);

// The number of spaces and tabs the block begins with, counting no further than `limit`.
int leadingBlanks(const QTextBlock &block, int limit);

} // namespace BlockText

} // namespace quillet
