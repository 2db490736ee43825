#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quillet {

// A typed key-value store for preferences. Values keep their type when stored: a Boolean
// stays a Boolean, an integer an integer, so readers can tell "false" from 0 or "no".
// Stored types: bool, qint64, double, QString, QByteArray and QStringList.
class UserDefaults
{
public:
    UserDefaults() = default;
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;
    virtual ~UserDefaults() = default;

    // The stored value, or an invalid QVariant when the key is missing.
    virtual QVariant object(const QString &key) const = 0;
    // Stores a value of one of the stored types; an invalid QVariant removes the key.
    virtual void setObject(const QString &key, const QVariant &value) = 0;
    virtual void removeObject(const QString &key) = 0;
    // Makes sure everything written so far is on disk. Answers false when that failed.
    virtual bool synchronize() { return true; }
    // Why the stored preferences could not be read at start, for the user; empty when they were.
    virtual QString readProblem() const { return {}; }

    bool contains(const QString &key) const { return object(key).isValid(); }

    // Typed readers with the usual conversions of a preferences store:
    // numbers are true when not zero, the strings "yes", "true" and non-zero numbers are true;
    // a missing or unconvertible value reads as false, 0 or 0.0.
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    // Strings as stored, numbers in their text form; anything else reads as absent.
    std::optional<QString> stringForKey(const QString &key) const;
    // Only stored data; anything else reads as absent.
    std::optional<QByteArray> dataForKey(const QString &key) const;

    void setBool(const QString &key, bool value) { setObject(key, QVariant(value)); }
    void setInteger(const QString &key, qint64 value) { setObject(key, QVariant(value)); }
    void setDouble(const QString &key, double value) { setObject(key, QVariant(value)); }
    void setString(const QString &key, const QString &value) { setObject(key, QVariant(value)); }
    void setData(const QString &key, const QByteArray &value) { setObject(key, QVariant(value)); }

    // Brings a value to one of the stored types, or an invalid QVariant when it has none.
    static QVariant normalized(const QVariant &value);

    // The application's own preferences file.
    static UserDefaults &standard();
    // Replaces what standard() answers, for tests and for a preferences file elsewhere.
    // The caller keeps ownership; nullptr restores the default.
    static void setStandard(UserDefaults *defaults);
};

// Preferences held in memory only, for tests.
class MemoryUserDefaults : public UserDefaults
{
public:
    MemoryUserDefaults() = default;
    explicit MemoryUserDefaults(const QVariantMap &values);

    QVariant object(const QString &key) const override;
    void setObject(const QString &key, const QVariant &value) override;
    void removeObject(const QString &key) override;

    QVariantMap values() const { return m_values; }
    int writeCount() const { return m_writeCount; }

protected:
    virtual void changed() {}
    QVariantMap m_values;

private:
    int m_writeCount = 0;
};

} // namespace quillet
