#pragma once

#include <QString>
#include <QtGlobal>

namespace quillet {

// The counts of one text, for the statistics rows of a tab's context menu.
struct TextStats
{
    // Runs of characters between whitespace (newlines count as whitespace).
    qint64 words = 0;
    // User-perceived characters; a CR LF pair is one.
    qint64 characters = 0;
    qint64 nonWhitespaceCharacters = 0;
    // Sentences that hold something other than whitespace.
    qint64 sentences = 0;
    // Lines that hold something other than whitespace, whatever newline ends them.
    qint64 paragraphs = 0;
    // 0 for an empty text, else one more than the number of line feeds; the line feed of a
    // CR LF pair does not count.
    qint64 lines = 0;
    // At 200 words a minute, rounded to the nearest second.
    qint64 readingTimeSeconds = 0;

    bool operator==(const TextStats &) const = default;
};

TextStats computeTextStats(const QString &text);
// "<minutes>m <seconds>s", such as "0m 45s" or "5m 0s".
QString formatReadingTime(const TextStats &stats);
// "Markdown", "C++", "Shell" ...; a language without a name of its own is capitalised by word,
// so "objective-c" reads "Objective-C".
QString languageDisplayName(const QString &languageID);

} // namespace quillet
