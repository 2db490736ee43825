#include "browser/FileOpenRules.h"

#include "model/LanguageDetection.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <array>

namespace quillet {

namespace {

const std::array kTextTypes{"text/plain",       "application/json",        "application/xml",
                            "application/x-yaml", "application/yaml",        "application/x-plist",
                            "application/x-shellscript", "application/javascript"};

// Types whose default handler runs the file: launchers start their command, and Wine or a Java
// runtime, when installed, run Windows programs and Java archives even without an execute bit.
const std::array kLaunchedTypes{"application/x-desktop",        "application/x-executable",
                                "application/x-pie-executable", "application/x-sharedlib",
                                "application/vnd.appimage",     "application/x-ms-dos-executable",
                                "application/x-msdownload",     "application/x-msi",
                                "application/x-java-archive"};

template<size_t N>
bool inheritsAny(const QMimeType &type, const std::array<const char *, N> &names)
{
    for (const char *name : names) {
        if (type.inherits(QLatin1String(name)))
            return true;
    }
    return false;
}

QMimeType contentType(const QString &filePath)
{
    static const QMimeDatabase database;
    return database.mimeTypeForFile(filePath);
}

} // namespace

FileOpenRules::Opening FileOpenRules::decide(const QString &filePath)
{
    if (isTextFile(filePath))
        return Opening::InEditor;
    return mustNotLaunch(filePath) ? Opening::Refused : Opening::InDefaultApplication;
}

bool FileOpenRules::isTextFile(const QString &filePath)
{
    if (LanguageDetection::languageForFileName(QFileInfo(filePath).fileName()))
        return true;
    const QMimeType type = contentType(filePath);
    return type.isValid() && !type.isDefault() && inheritsAny(type, kTextTypes);
}

bool FileOpenRules::mustNotLaunch(const QString &filePath)
{
    const QFileInfo file(filePath);
    if (file.isFile() && (file.permissions() & (QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)))
        return true;
    const QMimeType type = contentType(filePath);
    return type.isValid() && inheritsAny(type, kLaunchedTypes);
}

} // namespace quillet
