/*
 * Checks words with Enchant, loading the dictionary on a thread of its own the first time anyone
 * asks. The thread fills a Loaded object and finishLoading() takes it over on the checker's
 * thread, which announces it with dictionaryChanged(); until then every word passes as correct.
 * Checks then go through a memo, the dictionary and the user's word list, in that order. Adding a
 * word changes the last two and empties the memo.
 */
#include "platform/spelling/EnchantSpellChecker.h"

#include "platform/core/Log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <enchant.h>

namespace quillet {

namespace {

const QString kFallbackLanguage = QStringLiteral("en_US");
// Past this many words the memo starts again, so scrolling through a huge text does not keep
// every word it ever showed.
constexpr qsizetype kMaxKnownWords = 50'000;

} // namespace

// Owns the broker and the dictionaries requested from it. These are given back first, since
// freeing them needs the broker.
struct EnchantSpellChecker::Loaded
{
    EnchantBroker *broker = nullptr;
    EnchantDict *dictionary = nullptr;
    EnchantDict *personal = nullptr; // the user's word list, once it exists
    QString language;

    Loaded()
        : broker(enchant_broker_init())
    {
    }
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;
    ~Loaded()
    {
        if (personal)
            enchant_broker_free_dict(broker, personal);
        if (dictionary)
            enchant_broker_free_dict(broker, dictionary);
        enchant_broker_free(broker);
    }

    // Needs the language to be set, as it names the file: "en_US" gives en_US.dic. On failure
    // personal stays null, and the next added word tries again.
    void openPersonal(const QString &folder)
    {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(language + QStringLiteral(".dic")));
        personal = enchant_broker_request_pwl_dict(broker, path.constData());
        if (!personal)
            qCWarning(lcDiagnostics, "[Spelling] Cannot open the personal word list: %s", enchant_broker_get_error(broker));
    }
};

EnchantSpellChecker::EnchantSpellChecker(Options options, QObject *parent)
    : SpellChecker(parent)
    , m_options(std::move(options))
{
}

EnchantSpellChecker::~EnchantSpellChecker()
{
    // A QThread must not be destroyed while it runs, so this blocks until loading is done. The
    // thread works on copies and does not touch the checker.
    if (m_loader) {
        m_loader->wait();
        delete m_loader;
    }
}

SpellChecker &SpellChecker::shared()
{
    // Never torn down: its loading thread may still run while the application quits.
    static auto *checker = new EnchantSpellChecker(
        {EnchantSpellChecker::languagesFor(QLocale::system()), EnchantSpellChecker::standardPersonalFolder()});
    return *checker;
}

// Lists the languages from best to last resort, without repeats: de_AT gives de_AT, de, en_US;
// en_US gives en_US, en; the C locale gives en_US alone.
QStringList EnchantSpellChecker::languagesFor(const QLocale &locale)
{
    QStringList languages;
    const QString name = locale.name();
    if (locale.language() != QLocale::C && !name.isEmpty()) {
        languages.append(name);
        const QString language = name.section(u'_', 0, 0);
        if (language != name)
            languages.append(language);
    }
    if (!languages.contains(kFallbackLanguage))
        languages.append(kFallbackLanguage);
    return languages;
}

QString EnchantSpellChecker::standardPersonalFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/enchant");
}

QString EnchantSpellChecker::language() const
{
    return m_loaded ? m_loaded->language : QString();
}

void EnchantSpellChecker::startLoading()
{
    if (m_loader || m_loaded)
        return;
    // Shared by the thread's function and the slot below. The function writes it before finished()
    // is emitted and the slot reads it after, so it needs no lock. If the slot never runs, the
    // last copy frees what was loaded.
    auto result = std::make_shared<std::unique_ptr<Loaded>>();
    m_loader = QThread::create([result, options = m_options] {
        auto loaded = std::make_unique<Loaded>();
        for (const QString &language : options.languages) {
            const QByteArray tag = language.toUtf8();
            if (!enchant_broker_dict_exists(loaded->broker, tag.constData()))
                continue;
            loaded->dictionary = enchant_broker_request_dict(loaded->broker, tag.constData());
            // A dictionary that is listed may still fail to open; the loop then goes on to the
            // next language.
            if (loaded->dictionary) {
                loaded->language = language;
                break;
            }
        }
        // The word list is opened once the user has one; adding the first word creates it.
        if (loaded->dictionary && QFile::exists(QDir(options.personalFolder).filePath(loaded->language + QStringLiteral(".dic"))))
            loaded->openPersonal(options.personalFolder);
        *result = std::move(loaded);
    });
    m_loader->setObjectName(QStringLiteral("Quillet.Spelling"));
    // With this as the context, the slot runs on the checker's thread, and not at all once the
    // checker is gone.
    connect(m_loader, &QThread::finished, this, [this, result] { finishLoading(std::move(*result)); });
    m_loader->start(QThread::LowPriority);
}

void EnchantSpellChecker::finishLoading(std::unique_ptr<Loaded> loaded)
{
    // Deleted later because this runs in answer to the thread's own signal.
    m_loader->deleteLater();
    m_loader = nullptr;
    if (!loaded || !loaded->dictionary) {
        qCInfo(lcDiagnostics).noquote() << QStringLiteral("[Spelling] No dictionary for %1; spelling is not checked")
                                               .arg(m_options.languages.join(QStringLiteral(", ")));
        return;
    }
    qCInfo(lcDiagnostics).noquote() << QStringLiteral("[Spelling] Checking with the %1 dictionary").arg(loaded->language);
    m_loaded = std::move(loaded);
    m_known.clear();
    Q_EMIT dictionaryChanged();
}

// Asking is what starts the loading, so the first call normally answers false; dictionaryChanged()
// tells when to ask again.
bool EnchantSpellChecker::isReady()
{
    startLoading();
    return m_loaded != nullptr;
}

bool EnchantSpellChecker::isCorrect(const QString &word)
{
    // Returned without a memo entry, so that a word asked about too early is really checked later.
    if (!isReady() || word.isEmpty())
        return true;
    if (const auto known = m_known.constFind(word); known != m_known.cend())
        return *known;
    // Enchant takes the length in bytes, not characters: "Müller" has 6 letters and 7 bytes.
    const QByteArray utf8 = word.toUtf8();
    // Enchant answers 0 for a known word, 1 for an unknown one and -1 when it cannot tell.
    bool correct = enchant_dict_check(m_loaded->dictionary, utf8.constData(), utf8.size()) <= 0;
    // The word list is a separate dictionary, asked only about words that the main one rejects.
    if (!correct && m_loaded->personal)
        correct = enchant_dict_check(m_loaded->personal, utf8.constData(), utf8.size()) <= 0;
    if (m_known.size() >= kMaxKnownWords)
        m_known.clear();
    // After a reset at 50,000 entries, this word is the first of the new memo.
    m_known.insert(word, correct);
    return correct;
}

QStringList EnchantSpellChecker::suggestions(const QString &word)
{
    QStringList result;
    if (!isReady() || word.isEmpty())
        return result;
    const QByteArray utf8 = word.toUtf8();
    size_t count = 0;
    // Suggestions come from the main dictionary only. Its strings are copied into the result
    // before the list is freed; without suggestions count stays 0.
    char **list = enchant_dict_suggest(m_loaded->dictionary, utf8.constData(), utf8.size(), &count);
    for (size_t i = 0; i < count; ++i)
        result.append(QString::fromUtf8(list[i]));
    if (list)
        enchant_dict_free_string_list(m_loaded->dictionary, list);
    return result;
}

void EnchantSpellChecker::addToDictionary(const QString &word)
{
    if (!isReady() || word.isEmpty())
        return;
    const QByteArray utf8 = word.toUtf8();
    if (!m_loaded->personal) {
        // Only a folder made here is restricted to its owner; an existing one keeps its
        // permissions.
        QDir folder(m_options.personalFolder);
        if (!folder.exists() && folder.mkpath(QStringLiteral(".")))
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_loaded->openPersonal(m_options.personalFolder);
    }
    if (m_loaded->personal)
        enchant_dict_add(m_loaded->personal, utf8.constData(), utf8.size());
    // Known for the rest of the session even when the list could not be written.
    enchant_dict_add_to_session(m_loaded->dictionary, utf8.constData(), utf8.size());
    // The word may be stored as wrong. The memo is emptied before the signal, so listeners that
    // check again get new answers.
    m_known.clear();
    Q_EMIT dictionaryChanged();
}

} // namespace quillet
