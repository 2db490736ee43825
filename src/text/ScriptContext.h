#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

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
    // The value converted as the script's ToBoolean would.
    bool toBoolean() const;
    // The elements of an Int32Array, copied out; none for any other value.
    std::optional<std::vector<qint32>> int32Elements() const;

    JSCValue *get() const { return m_value; }

private:
    JSCValue *m_value = nullptr;
};

// A JavaScriptCore context with a virtual machine of its own. JavaScriptCore requires that a
// context is used only on the thread that created it; the owner keeps to that.
//
// Every call into a script (an evaluation, a method call, a conversion) ends after at most
// kTimeLimit of processor time: the engine then ends the script as if it had thrown, and the
// call gives no result. The context stays usable, though a library interrupted half-way may
// have been left in any state; tookTooLong() tells such an end from a script error.
class ScriptContext
{
public:
    // For all contexts of the process, set when the first one is made; JSC_watchdog in the
    // environment (milliseconds, 0 for none) takes its place.
    static constexpr std::chrono::milliseconds kTimeLimit{5000};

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

    // Whether a call into this context was ended by the time limit since the last question.
    bool tookTooLong();

    // Hands the memory that script heaps of the process have freed back to the system at once;
    // for after a context was torn down. Safe from any thread, with other contexts at work.
    static void giveBackFreedMemory();

private:
    JSCContext *m_context = nullptr;
};

} // namespace quillet
