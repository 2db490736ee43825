/*
 * Converts stored preference values to the type a reader asks for, and keeps an in-memory map that
 * counts its writes. The typed readers fetch through the virtual object() and go by the type they
 * find, so they work on top of any store. Values given to setObject() or the map constructor pass
 * through normalized() first, and the readers count on that narrow set of types.
 */
#include "platform/preferences/UserDefaults.h"

#include "platform/files/AppPaths.h"
#include "platform/preferences/JsonFileUserDefaults.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace quillet {

namespace {

UserDefaults *g_standardOverride = nullptr;

bool isNumber(const QVariant &v)
{
    const int type = v.typeId();
    return type == QMetaType::LongLong || type == QMetaType::Double;
}

// The leading number of a string, as a preferences store reads "12abc" as 12.
double leadingNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    // First collect the characters that could belong to a number: "12ex" gives "12e". A sign
    // counts only in front, so "3-4" gives "3".
    qsizetype end = 0;
    while (end < trimmed.size()) {
        const QChar c = trimmed.at(end);
        const bool sign = end == 0 && (c == u'-' || c == u'+');
        if (!(c.isDigit() || c == u'.' || sign || ((c == u'e' || c == u'E') && end > 0)))
            break;
        ++end;
    }
    // Then shorten until the text parses: "12e" fails and "12" gives 12. With nothing collected,
    // as for "abc", the answer is 0.
    for (; end > 0; --end) {
        bool ok = false;
        const double value = trimmed.left(end).toDouble(&ok);
        if (ok)
            return value;
    }
    return 0.0;
}

} // namespace

// Widens smaller integers to qint64 and float to double, so readers meet one integer and one
// floating type. An unsupported type, such as a map, becomes invalid, which setObject() treats as
// a removal.
QVariant UserDefaults::normalized(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QStringList:
        return value;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::Float:
        return QVariant(value.toDouble());
    default:
        return {};
    }
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0.0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        // The text is in lower case by now, so "YES" matches. Text that starts with a number
        // follows it: "2x" is true, "0" and "no" are false.
        return s == u"yes" || s == u"true" || leadingNumber(s) != 0.0;
    }
    return false;
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Only NaN differs from itself. It would pass through std::clamp, and converting it to an
        // integer is undefined.
        if (!(d == d)) // NaN
            return 0;
        // The cast drops the fraction, 2.9 to 2 and -2.9 to -2. The bounds lie just inside the
        // qint64 range of about 9.22e18 either way, as converting a double beyond it is undefined.
        return static_cast<qint64>(std::clamp(d, -9.2e18, 9.2e18));
    }
    case QMetaType::QString:
        // No NaN check is needed: leadingNumber() collects no letter but e, so "nan" reads as 0.
        return static_cast<qint64>(std::clamp(leadingNumber(v.toString()), -9.2e18, 9.2e18));
    default:
        return 0;
    }
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    case QMetaType::LongLong:
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::QString:
        return leadingNumber(v.toString());
    default:
        return 0.0;
    }
}

std::optional<QString> UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        // 17 significant digits let any finite double read back exactly; the price is that 0.1
        // comes out as 0.10000000000000001.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

UserDefaults &UserDefaults::standard()
{
    if (g_standardOverride)
        return *g_standardOverride;
    // Built on the first call that finds no override, so an override set before that keeps the
    // real file from being read.
    static JsonFileUserDefaults defaults(QDir(AppPaths::standard().configDirectory()).filePath(QStringLiteral("defaults.json")));
    return defaults;
}

void UserDefaults::setStandard(UserDefaults *defaults)
{
    g_standardOverride = defaults;
}

MemoryUserDefaults::MemoryUserDefaults(const QVariantMap &values)
{
    // Filled directly rather than through setObject(), so the initial values leave the write count
    // at 0 and do not call changed().
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QVariant v = normalized(it.value());
        if (v.isValid())
            m_values.insert(it.key(), v);
    }
}

QVariant MemoryUserDefaults::object(const QString &key) const
{
    return m_values.value(key);
}

void MemoryUserDefaults::setObject(const QString &key, const QVariant &value)
{
    const QVariant v = normalized(value);
    if (!v.isValid()) {
        removeObject(key);
        return;
    }
    // Stored before changed() runs, because a subclass may save m_values from there. Setting an
    // equal value again still counts as a write.
    m_values.insert(key, v);
    ++m_writeCount;
    changed();
}

void MemoryUserDefaults::removeObject(const QString &key)
{
    // Removing a key that is not there also counts as a write and calls changed().
    m_values.remove(key);
    ++m_writeCount;
    changed();
}

} // namespace quillet
