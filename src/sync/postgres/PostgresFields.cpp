/*
 * Turns a record's fields into compact JSON bytes and back, keeping no state; both directions must
 * use the same type names, since decoding drops what it does not recognise without an error.
 */
#include "sync/postgres/PostgresFields.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace quillet {

QByteArray PostgresFields::encode(const std::map<QString, SyncFieldValue> &fields)
{
    QJsonObject object;
    for (const auto &[key, value] : fields) {
        // A value that holds none of these three types is left out, so a new type needs a branch
        // here and in decode().
        if (const auto *text = std::get_if<QString>(&value))
            object.insert(key, QJsonObject{{QStringLiteral("string"), *text}});
        else if (const auto *integer = std::get_if<qint64>(&value))
            object.insert(key, QJsonObject{{QStringLiteral("int64"), QString::number(*integer)}});
        else if (const auto *date = std::get_if<Timestamp>(&value))
            object.insert(key, QJsonObject{{QStringLiteral("date"), date->secondsSinceReferenceDate()}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::map<QString, SyncFieldValue> PostgresFields::decode(const QByteArray &data)
{
    std::map<QString, SyncFieldValue> fields;
    // Malformed bytes give a null document, whose object is empty, so the result is an empty map.
    const QJsonObject object = QJsonDocument::fromJson(data).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonObject typed = it.value().toObject();
        // A value that is not an object converts to an empty one and is skipped here too.
        if (typed.size() != 1)
            continue;
        const QString type = typed.begin().key();
        const QJsonValue value = typed.begin().value();
        if (type == u"string" && value.isString()) {
            fields.emplace(it.key(), value.toString());
        } else if (type == u"int64" && value.isString()) {
            // "9223372036854775808" is one above the largest qint64: the conversion fails, and the
            // field is dropped instead of becoming 0.
            bool ok = false;
            const qint64 integer = value.toString().toLongLong(&ok);
            if (ok)
                fields.emplace(it.key(), integer);
        } else if (type == u"date" && value.isDouble() && std::isfinite(value.toDouble())) {
            fields.emplace(it.key(), Timestamp(value.toDouble()));
        }
    }
    return fields;
}

} // namespace quillet
