/*
 * Looks up language ids by file extension in one fixed table, and routes shared detection to the
 * detector in use. shared() hands out a forwarder that stores no detector and asks installed() on
 * each call, so references taken before install() follow the change. The static lookups read just
 * the table and work whichever detector is installed.
 */
#include "model/LanguageDetection.h"

#include "model/ExtensionLanguageDetection.h"

#include <QFileInfo>

namespace quillet {

namespace {

// Row order matters: extensionForLanguage() returns a language's first row, so "javascript" gives
// "js" and "c" gives "c", not "h". Keys are lower case because file names are lowered before the
// comparison.
constexpr std::pair<const char *, const char *> kExtensions[37] = {
    {"swift", "swift"},     {"py", "python"},          {"js", "javascript"}, {"jsx", "javascript"},
    {"ts", "typescript"},   {"tsx", "typescript"},     {"html", "html"},     {"htm", "html"},
    {"css", "css"},         {"c", "c"},                {"cpp", "cpp"},       {"cc", "cpp"},
    {"hpp", "cpp"},         {"h", "c"},                {"cs", "csharp"},     {"json", "json"},
    {"md", "markdown"},     {"markdown", "markdown"},  {"sh", "bash"},       {"bash", "bash"},
    {"zsh", "zsh"},         {"java", "java"},          {"kt", "kotlin"},     {"kts", "kotlin"},
    {"go", "go"},           {"rb", "ruby"},            {"rs", "rust"},       {"sql", "sql"},
    {"xml", "xml"},         {"yaml", "yaml"},          {"yml", "yaml"},      {"toml", "toml"},
    {"m", "objective-c"},   {"mm", "objective-c"},     {"php", "php"},       {"ps1", "powershell"},
    {"txt", "plain"},
};

// Not owned, and dereferenced on each forwarded call: a detector must stay alive until another one
// or nullptr is installed.
LanguageDetection *g_installed = nullptr;

LanguageDetection &installed()
{
    static ExtensionLanguageDetection extensionsOnly;
    return g_installed ? *g_installed : extensionsOnly;
}

class ForwardingLanguageDetection final : public LanguageDetection
{
public:
    Result detect(const QString &text, const QString &name, const std::optional<QUrl> &fileURL) override
    {
        return installed().detect(text, name, fileURL);
    }

    void detectAsync(const QString &text, const QString &name, const std::optional<QUrl> &fileURL, QObject *receiver,
                     Completion done) override
    {
        installed().detectAsync(text, name, fileURL, receiver, std::move(done));
    }

    QByteArray revision() override { return installed().revision(); }
};

ForwardingLanguageDetection &forwarder()
{
    static ForwardingLanguageDetection detection;
    return detection;
}

} // namespace

std::span<const std::pair<const char *, const char *>> LanguageDetection::extensionTable()
{
    return kExtensions;
}

std::optional<QString> LanguageDetection::languageForFileName(const QString &fileName)
{
    // Empty pieces are dropped, so ".py" and "notes." each leave one piece and have no extension,
    // while "a.tar.gz" is looked up as "gz".
    const QStringList pieces = fileName.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    const QString extension = pieces.constLast().toLower();
    for (const auto &[ext, language] : kExtensions) {
        if (extension == QLatin1String(ext))
            return QString::fromLatin1(language);
    }
    return std::nullopt;
}

std::optional<QString> LanguageDetection::extensionForLanguage(const QString &language)
{
    for (const auto &[ext, known] : kExtensions) {
        if (language == QLatin1String(known))
            return QString::fromLatin1(ext);
    }
    return std::nullopt;
}

std::optional<QString> LanguageDetection::languageForNameOrURL(const QString &name, const std::optional<QUrl> &fileURL)
{
    // A URL decides even when its extension is unknown; the name is not tried after it. Reducing
    // the path to its file name keeps folder dots out: "/v1.py/README" gives nothing.
    if (fileURL)
        return languageForFileName(QFileInfo(fileURL->path()).fileName());
    return languageForFileName(name);
}

void LanguageDetection::detectAsync(const QString &text, const QString &name, const std::optional<QUrl> &fileURL,
                                    QObject *, Completion done)
{
    done(detect(text, name, fileURL));
}

LanguageDetection &LanguageDetection::shared()
{
    return forwarder();
}

void LanguageDetection::install(LanguageDetection *detector)
{
    // With the forwarder as its own target, detect() would call itself without end, so passing
    // shared() back counts as nullptr.
    g_installed = detector == &forwarder() ? nullptr : detector;
}

} // namespace quillet
