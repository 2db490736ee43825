#pragma once

#include "platform/core/Timestamp.h"
#include "platform/json/JsonValue.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// Reads the fields of one JSON object strictly, the way a typed decoder does: a missing required
// key, a null in a required key or a value of the wrong type fails the read. For optional
// fields a missing key and null both read as absent. Keys that are not asked for are ignored.
//
// The first failure is kept with the path of the field, and every later read answers a default,
// so a decoder reads all its fields and checks ok() once at the end. Readers of nested objects
// share the failure of the reader they came from. The value read must outlive the reader.
class JsonReader
{
public:
    explicit JsonReader(const JsonValue &object, QString codingPath = QString());

    QString string(QStringView key);
    std::optional<QString> optionalString(QStringView key);
    bool boolean(QStringView key);
    std::optional<bool> optionalBoolean(QStringView key);
    qint64 integer(QStringView key);
    double number(QStringView key);
    QUuid uuid(QStringView key);
    std::optional<QUuid> optionalUuid(QStringView key);
    std::optional<Timestamp> optionalDate(QStringView key);
    std::optional<QByteArray> optionalData(QStringView key);
    std::optional<QUrl> optionalUrl(QStringView key);
    const std::vector<JsonValue> &array(QStringView key);
    // The object under the key, or nullptr when it is absent (or null, or not an object: a failure).
    const JsonValue *optionalObject(QStringView key);

    // A reader of the object under the key, failing when it is missing or not an object.
    JsonReader nested(QStringView key);
    // A reader of an array element that must be an object.
    JsonReader element(const std::vector<JsonValue> &array, qsizetype index, QStringView arrayKey);

    // Whether the object has the key at all, even with null.
    bool hasKey(QStringView key) const { return m_object->member(key) != nullptr; }
    QString pathOf(QStringView key) const;

    void fail(const QString &message);
    bool ok() const { return m_error->isEmpty(); }
    QString error() const { return *m_error; }

private:
    JsonReader(const JsonValue &object, QString codingPath, std::shared_ptr<QString> error);

    // The value under the key, or nullptr after noting a failure when it is missing or null.
    const JsonValue *required(QStringView key);
    // The value under the key, or nullptr when it is missing or null.
    const JsonValue *present(QStringView key) const;
    void typeMismatch(QStringView key, const char *expected);
    // The decoded value under the key; a missing or null key or a value that does not decode
    // is a failure (required) or, for a missing or null key, absent (optional).
    template<typename T, typename Decode>
    T requiredValue(QStringView key, const char *expected, Decode decode);
    template<typename T, typename Decode>
    std::optional<T> optionalValue(QStringView key, const char *expected, Decode decode);

    const JsonValue *m_object;
    QString m_path;
    std::shared_ptr<QString> m_error;
};

} // namespace quillet
