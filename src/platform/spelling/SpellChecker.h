#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace quillet {

// A spelling dictionary as the editor asks it, on the main thread. One checker serves every
// editor. Its dictionary may still be loading, or there may be none at all: until it is ready
// every word counts as correct, and `dictionaryChanged` says when to check again.
class SpellChecker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a dictionary is loaded.
    virtual bool isReady() = 0;
    // Whether the dictionary or the user's own word list knows the word.
    virtual bool isCorrect(const QString &word) = 0;
    // Replacements for a misspelled word, the likeliest first.
    virtual QStringList suggestions(const QString &word) = 0;
    // Adds the word to the user's own word list, kept across launches.
    virtual void addToDictionary(const QString &word) = 0;

    // The dictionary of the user's language, from Enchant.
    static SpellChecker &shared();

Q_SIGNALS:
    // The dictionary became ready or learned a word: words checked before may count differently.
    void dictionaryChanged();
};

} // namespace quillet
