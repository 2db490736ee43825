#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <span>
#include <utility>

class QObject;

namespace quillet {

// Finds the language of a tab's text. The stores ask through this seam; the text services
// install the detector that runs the highlighting engine, and until then the shared detector
// knows file extensions only.
class LanguageDetection
{
public:
    struct Result
    {
        QString language;
        // 100 for a known file extension, the engine's relevance for a recognised language,
        // 10 for Markdown signals; 0 only with "plain".
        int confidence = 0;
        bool operator==(const Result &) const = default;
    };

    // Detection reads the name, the URL and no more of the text than its first this many
    // user-perceived characters.
    static constexpr int kExaminedCharacters = 20'000;

    LanguageDetection() = default;
    LanguageDetection(const LanguageDetection &) = delete;
    LanguageDetection &operator=(const LanguageDetection &) = delete;
    virtual ~LanguageDetection() = default;

    using Completion = std::function<void(const Result &)>;

    // Synchronous, on the main thread; never fails. The name and the URL may be empty.
    virtual Result detect(const QString &text, const QString &name, const std::optional<QUrl> &fileURL) = 0;
    // The same answer without holding up the main thread where the detector can work elsewhere:
    // `done` then runs later on the main thread, and never once `receiver` is gone. The default
    // answers through detect() before returning.
    virtual void detectAsync(const QString &text, const QString &name, const std::optional<QUrl> &fileURL,
                             QObject *receiver, Completion done);
    // What the answers depend on besides the text, the name and the URL (the detector's rules and
    // the engine it runs), so that an answer may be kept for the next launch: an answer kept under
    // another revision is not taken. Empty for a detector whose answers are not to be kept.
    virtual QByteArray revision() { return {}; }

    // The language of a file name's extension, compared in lower case: "notes.MD" is
    // "markdown". A name without a dot-separated extension, or with one not in the table,
    // gives nothing.
    static std::optional<QString> languageForFileName(const QString &fileName);
    // The first step of every detection: the extension of the URL's file when there is a URL,
    // else of the name.
    static std::optional<QString> languageForNameOrURL(const QString &name, const std::optional<QUrl> &fileURL);
    // The 37 known extensions with their language ids, in a fixed order.
    static std::span<const std::pair<const char *, const char *>> extensionTable();
    // The usual file extension of a language ("py" for "python", "txt" for plain text); none for
    // a language without one in the table.
    static std::optional<QString> extensionForLanguage(const QString &language);

    // Always answers through the detector installed last, so users that keep the reference
    // get the real detector once it is installed.
    static LanguageDetection &shared();
    // The caller keeps ownership; nullptr restores the extension-only detector.
    static void install(LanguageDetection *detector);
};

} // namespace quillet
