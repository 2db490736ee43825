/*
 * Turns a map of typed values into JSON text and back, and ties that map to one file on disk. The
 * constructor loads the file into m_values; after that, each set or remove in the base class calls
 * changed(), which writes the whole map out again through synchronize(). A file refused at load
 * sets m_leftAsIs, and that flag holds back writes until nothing is at the path any more. toJson()
 * and fromJson() have to stay mirror images, or values change type between runs.
 */
#include "platform/preferences/JsonFileUserDefaults.h"

#include "platform/core/Log.h"
#include "platform/core/Strings.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/DataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace quillet {

namespace {

const QString kDoubleTag = QStringLiteral("double");
const QString kDataTag = QStringLiteral("data");

// Expects one of the types normalized() lets through; any other gives Undefined, which encode()
// leaves out of the file.
QJsonValue toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // JSON has no infinities or NaN: keep them as text inside the tag.
        if (!std::isfinite(d))
            return QJsonObject{{kDoubleTag, QString::number(d)}};
        // Without the tag, 4.0 could come back as the integer 4, because fromJson() takes an
        // untagged whole number as a qint64.
        return QJsonObject{{kDoubleTag, d}};
    }
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QJsonObject{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    default:
        return QJsonValue::Undefined;
    }
}

QVariant fromJson(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return json.toBool();
    case QJsonValue::Double: {
        // toVariant() tells numbers held as integers from the rest, so 4 comes back as a qint64
        // while an untagged 1.5 goes on to the double below.
        const QVariant v = json.toVariant();
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return QVariant(v.toLongLong());
        return QVariant(json.toDouble());
    }
    case QJsonValue::String:
        return json.toString();
    case QJsonValue::Array: {
        QStringList list;
        for (const QJsonValue &item : json.toArray()) {
            // One element that is no string voids the whole list: ["a", 1] gives an invalid value,
            // not a shortened list.
            if (!item.isString())
                return {};
            list.append(item.toString());
        }
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        // A tagged value has exactly one member, so an object with a tag and anything beside it is
        // not taken for one.
        if (object.size() != 1)
            return {};
        if (object.contains(kDoubleTag)) {
            const QJsonValue d = object.value(kDoubleTag);
            if (d.isDouble())
                return QVariant(d.toDouble());
            if (d.isString()) {
                bool ok = false;
                const double parsed = d.toString().toDouble(&ok);
                return ok ? QVariant(parsed) : QVariant();
            }
            return {};
        }
        if (object.contains(kDataTag) && object.value(kDataTag).isString()) {
            // Decoding is strict: one bad character drops the value, where lenient decoding would
            // return different bytes without notice.
            auto decoded = QByteArray::fromBase64Encoding(object.value(kDataTag).toString().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            return decoded ? QVariant(*decoded) : QVariant();
        }
        return {};
    }
    default:
        return {};
    }
}

} // namespace

JsonFileUserDefaults::JsonFileUserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
}

QByteArray JsonFileUserDefaults::encode(const QVariantMap &values)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonValue json = toJson(it.value());
        if (!json.isUndefined())
            object.insert(it.key(), json);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// On false *values is untouched; on true it is replaced, not merged. An entry that fromJson()
// cannot read, such as a null, is left out, so it is also gone from the file after the next save.
bool JsonFileUserDefaults::decode(const QByteArray &bytes, QVariantMap *values)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    values->clear();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant v = fromJson(it.value());
        if (v.isValid())
            values->insert(it.key(), v);
    }
    return true;
}

void JsonFileUserDefaults::load()
{
    const DataFile::Contents file = DataFile::read(m_filePath, kMaximumFileSize);
    // The normal first start: m_values stays empty and m_leftAsIs false, so the first change is
    // free to write the file.
    if (file.status == DataFile::Status::Missing)
        return;
    if (file.status == DataFile::Status::Refused) {
        const QString reason = file.reason(kMaximumFileSize);
        qCWarning(lcDiagnostics, "[Defaults] Failed to read %s: %s", qUtf8Printable(m_filePath), qUtf8Printable(reason));
        m_leftAsIs = true;
        m_readProblem = Strings::format("settings_error.left_as_is", QDir::toNativeSeparators(m_filePath), reason);
        return;
    }
    if (!decode(file.bytes, &m_values)) {
        // Keep the damaged file beside itself so a hand edit gone wrong loses nothing.
        const QString backup = m_filePath + QStringLiteral(".bak");
        // QFile::copy() does not overwrite an existing file, so an earlier backup has to go first.
        // Only the latest damaged file is kept.
        QFile::remove(backup);
        QFile::copy(m_filePath, backup);
        qCWarning(lcDiagnostics, "[Defaults] %s is not valid JSON; starting with defaults (copy kept as %s)",
                  qUtf8Printable(m_filePath), qUtf8Printable(backup));
        m_values.clear();
    }
}

void JsonFileUserDefaults::changed()
{
    // The base class calls this after updating m_values, so the save includes the change.
    synchronize();
}

bool JsonFileUserDefaults::synchronize()
{
    // The user's preferences, perhaps, that could not be read: not replaced by the defaults. Once
    // the user has moved them away, nothing of them can be lost.
    if (m_leftAsIs && !DataFile::isMissing(m_filePath))
        return false;
    // Reached with the flag set only once the path is empty; clearing it lets later saves skip
    // that check.
    m_leftAsIs = false;
    QString error;
    const bool ok = AtomicFile::write(m_filePath, encode(m_values), AtomicFile::Mode::Private, &error);
    // Every change saves, so a lasting failure would otherwise be logged each time. Only the first
    // of a run of failures is reported, and a success arms the message again.
    if (!ok && !m_lastWriteFailed)
        qCWarning(lcDiagnostics, "Failed to save preferences: %s", qUtf8Printable(error));
    m_lastWriteFailed = !ok;
    return ok;
}

} // namespace quillet
