#pragma once

#include <QList>
#include <QStringView>

namespace quillet {

// The words of a prose text that are worth a spell check. Web and mail addresses are left out,
// and so are words that are rather names or code: with a digit or an underscore, in capitals
// only ("HTTP"), or with capitals inside ("iPhone", "setText"). Apostrophes inside a word keep
// it whole ("don't", "it’s").
namespace SpellingWords {

struct Word
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Word &) const = default;
};

// The words of the text between the offsets; a word or address cut by either end is taken
// whole, so a part of a text gives the same words as the whole would there.
QList<Word> find(QStringView text, qsizetype from, qsizetype to);
inline QList<Word> find(QStringView text) { return find(text, 0, text.size()); }

} // namespace SpellingWords

} // namespace quillet
