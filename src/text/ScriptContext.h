#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

typedef struct _JSCContext JSCContext;
typedef struct _JSCValue JSCValue;

namespace quillet {

// A reference to a value of a ScriptContext. Empty when an operation had no result.
class ScriptValue
{
public:
    ScriptValue() = default;
    // Takes over a reference the caller owns.
    explicit ScriptValue(JSCValue *adopted) : m_value(adopted) {}
    ScriptValue(const ScriptValue &other);
    ScriptValue &operator=(const ScriptValue &other);
    ScriptValue(ScriptValue &&other) noexcept : m_value(std::exchange(other.m_value, nullptr)) {}
    ScriptValue &operator=(ScriptValue &&other) noexcept;
    ~ScriptValue();

    bool isEmpty() const { return m_value == nullptr; }
    // Empty, undefined or null: nothing a caller can use.
    bool isNothing() const;
    bool isObject() const;

    ScriptValue property(const char *name) const;
    void setProperty(const char *name, const ScriptValue &value) const;
    // Calls a method of this object; an exception thrown by the script gives an empty value.
    ScriptValue invoke(const char *method, std::initializer_list<const ScriptValue *> arguments) const;

    // The value converted as the script's String() would; none when conversion threw.
    std::optional<QString> toString() const;
    // The value converted as the script's ToInt32 would.
    int toInt32() const;

    JSCValue *get() const { return m_value; }

private:
    JSCValue *m_value = nullptr;
};

// A JavaScriptCore context with a virtual machine of its own. JavaScriptCore requires that a
// context is used only on the thread that created it; the owner keeps to that.
class ScriptContext
{
public:
    ScriptContext();
    ScriptContext(const ScriptContext &) = delete;
    ScriptContext &operator=(const ScriptContext &) = delete;
    ~ScriptContext();

    // Runs a script; an uncaught exception gives an empty value and is cleared.
    ScriptValue evaluate(const QByteArray &utf8Source, const QString &sourceName);
    ScriptValue global(const char *name) const;

    ScriptValue string(const QString &text) const;
    ScriptValue boolean(bool value) const;
    ScriptValue object() const;
    ScriptValue stringArray(const QStringList &strings) const;

private:
    JSCContext *m_context = nullptr;
};

} // namespace quillet
