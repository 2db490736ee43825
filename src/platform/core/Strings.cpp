/*
 * Loads each table from its JSON resource on first use and keeps it, so later lookups, which try
 * the user's language before English, read no file.
 */
#include "platform/core/Strings.h"

#include "platform/core/Log.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace quillet {

namespace {

// A resource that can't be opened or holds no JSON object gives an empty table; a value that isn't
// a string becomes an empty text, which still counts as found.
QHash<QString, QString> loadTable(const QString &resource)
{
    QHash<QString, QString> table;
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it)
        table.insert(it.key(), it.value().toString());
    return table;
}

} // namespace

const QHash<QString, QString> &Strings::english()
{
    static const QHash<QString, QString> table = loadTable(QStringLiteral(":/strings/en.json"));
    return table;
}

const QHash<QString, QString> &Strings::localized()
{
    static const QHash<QString, QString> table = [] {
        // Worked out once: "de_DE" gives "de"; a later change of the default locale has no effect.
        const QString language = QLocale().name().section(u'_', 0, 0);
        // An empty table sends each lookup on to english().
        if (language.isEmpty() || language == u"en")
            return QHash<QString, QString>();
        return loadTable(QStringLiteral(":/strings/%1.json").arg(language));
    }();
    return table;
}

QString Strings::text(const char *key)
{
    const QString k = QString::fromLatin1(key);
    if (auto it = localized().constFind(k); it != localized().cend())
        return *it;
    if (auto it = english().constFind(k); it != english().cend())
        return *it;
    qCWarning(lcDiagnostics, "[Strings] No text for key %s", key);
    return k;
}

QStringList Strings::englishKeys()
{
    return english().keys();
}

} // namespace quillet
