#pragma once

#include "platform/spelling/SpellChecker.h"

#include <QHash>
#include <QSet>

namespace quillet::test {

// A dictionary that knows every word but the ones listed as misspelled. It is ready at once
// unless a test says otherwise, and counts the words it is asked about.
class FakeSpellChecker final : public SpellChecker
{
public:
    bool isReady() override { return ready; }
    bool isCorrect(const QString &word) override
    {
        ++questions;
        return !misspelled.contains(word);
    }
    QStringList suggestions(const QString &word) override { return suggestionsFor.value(word); }
    void addToDictionary(const QString &word) override
    {
        misspelled.remove(word);
        added.append(word);
        Q_EMIT dictionaryChanged();
    }

    void becomeReady()
    {
        ready = true;
        Q_EMIT dictionaryChanged();
    }

    bool ready = true;
    QSet<QString> misspelled;
    QHash<QString, QStringList> suggestionsFor;
    QStringList added;
    qsizetype questions = 0;
};

} // namespace quillet::test
