#pragma once

#include <QHash>
#include <QString>

namespace quillet {

// User-visible texts, looked up by dotted key ("statusbar.show") in the tables under
// ":/strings": "en.json" holds every key in English, "<language>.json" may translate some.
class Strings
{
public:
    // The text for the key in the user's language, else in English, else the key itself.
    static QString text(const char *key);
    // The same, with %1, %2 ... replaced by the arguments.
    template<typename... Args>
    static QString format(const char *key, const Args &...args)
    {
        return text(key).arg(args...);
    }

    // For tests: every key of the English table.
    static QStringList englishKeys();

private:
    static const QHash<QString, QString> &english();
    static const QHash<QString, QString> &localized();
};

} // namespace quillet
