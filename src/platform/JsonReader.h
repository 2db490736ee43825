#pragma once

#include "platform/Timestamp.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillet {

// Reads the fields of one JSON object strictly, the way a typed decoder does: a missing required
// key, a null in a required key or a value of the wrong type fails the read. For optional
// fields a missing key and null both read as absent. Keys that are not asked for are ignored.
//
// The first failure is kept with the path of the field, and every later read answers a default,
// so a decoder reads all its fields and checks ok() once at the end. Readers of nested objects
// share the failure of the reader they came from.
class JsonReader
{
public:
    explicit JsonReader(const QJsonObject &object, QString codingPath = QString());

    QString string(const QString &key);
    std::optional<QString> optionalString(const QString &key);
    bool boolean(const QString &key);
    std::optional<bool> optionalBoolean(const QString &key);
    qint64 integer(const QString &key);
    double number(const QString &key);
    QUuid uuid(const QString &key);
    std::optional<QUuid> optionalUuid(const QString &key);
    std::optional<Timestamp> optionalDate(const QString &key);
    std::optional<QByteArray> optionalData(const QString &key);
    std::optional<QUrl> optionalUrl(const QString &key);
    QJsonArray array(const QString &key);
    std::optional<QJsonObject> optionalObject(const QString &key);

    // A reader of the object under the key, failing when it is missing or not an object.
    JsonReader nested(const QString &key);
    // A reader of an array element that must be an object.
    JsonReader element(const QJsonArray &array, qsizetype index, const QString &arrayKey);

    bool contains(const QString &key) const;
    const QJsonObject &object() const { return m_object; }
    QString pathOf(const QString &key) const;

    void fail(const QString &message);
    bool ok() const { return m_error->isEmpty(); }
    QString error() const { return *m_error; }

private:
    JsonReader(const QJsonObject &object, QString codingPath, std::shared_ptr<QString> error);

    // The value under the key, or nothing after noting a failure when it is missing or null.
    std::optional<QJsonValue> required(const QString &key);
    // The value under the key, or nothing when it is missing or null.
    std::optional<QJsonValue> present(const QString &key) const;
    void typeMismatch(const QString &key, const char *expected);

    QJsonObject m_object;
    QString m_path;
    std::shared_ptr<QString> m_error;
};

} // namespace quillet
