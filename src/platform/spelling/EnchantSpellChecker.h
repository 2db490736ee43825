#pragma once

#include "platform/spelling/SpellChecker.h"

#include <QHash>
#include <QLocale>

#include <memory>

class QThread;

namespace quillet {

// A spell checker over Enchant, which picks the installed dictionary (Hunspell, Aspell...) for
// a language. The dictionary takes about a tenth of a second to load, so it loads on a thread of
// its own when a word is first asked about; until then, and for good when no dictionary of the
// wanted languages is installed, the checker is not ready and finds nothing wrong.
//
// Words the user adds go to "<language>.dic" in the personal folder, Enchant's own word-list
// format and place, so other Enchant applications share them.
class EnchantSpellChecker final : public SpellChecker
{
    Q_OBJECT

public:
    struct Options
    {
        // The dictionaries to try, in order, as Enchant tags ("en_US").
        QStringList languages;
        // Where the user's word lists are kept.
        QString personalFolder;
    };

    explicit EnchantSpellChecker(Options options, QObject *parent = nullptr);
    ~EnchantSpellChecker() override;

    bool isReady() override;
    bool isCorrect(const QString &word) override;
    QStringList suggestions(const QString &word) override;
    void addToDictionary(const QString &word) override;

    // The tag of the loaded dictionary; empty until one is loaded.
    QString language() const;
    // Whether the dictionary is being looked for and loaded.
    bool isLoading() const { return m_loader != nullptr; }

    // The dictionaries to try for a locale: its own ("de_DE"), its language alone ("de"), then
    // American English, which most systems have.
    static QStringList languagesFor(const QLocale &locale);
    // Enchant's folder for the user's word lists: "enchant" in the user's configuration folder.
    static QString standardPersonalFolder();

private:
    struct Loaded;

    void startLoading();
    void finishLoading(std::unique_ptr<Loaded> loaded);

    Options m_options;
    std::unique_ptr<Loaded> m_loaded;
    QThread *m_loader = nullptr;
    // Enchant takes several microseconds a word; a screenful of text asks about the same words
    // again and again.
    QHash<QString, bool> m_known;
};

} // namespace quillet
