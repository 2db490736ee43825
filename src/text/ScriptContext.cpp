#include "text/ScriptContext.h"

#include <QStringDecoder>
#include <QtGlobal>

#include <jsc/jsc.h>

#include <mutex>
#include <vector>

// Exported by libjavascriptcoregtk, though not part of its GLib interface (see below).
namespace WTF {
void initializeMainThread();
void releaseFastMallocFreeMemory();
}

namespace quillet {

namespace {

// JavaScriptCore gives the contexts of its GLib interface a small heap that collects after
// every megabyte allocated. Highlighting a long file allocates hundreds of megabytes of
// short-lived strings, so the collector ran some twenty times per call and took about half of
// the processor time. A 16 MB first cycle leaves a few collections per call. The option has to
// be in place before the first virtual machine exists, and jsc_options_set_size() mishandles
// size options in the 2.50 series (GLib criticals, then a wrong value), so it is set through
// the environment, which JavaScriptCore reads once, while the process is still single-threaded.
// A value the user set stays.
const bool kHeapSizeChosen = [] {
    if (!qEnvironmentVariableIsSet("JSC_smallHeapSize"))
        qputenv("JSC_smallHeapSize", QByteArray::number(16 * 1024 * 1024));
    return true;
}();

// JavaScriptCore's GLib interface never sets up the main run loop of its WTF layer, yet the
// timer-driven full garbage collection reaches for it (through the memory-pressure handler) and
// dereferences a null run loop: the process crashed after a few dozen highlights of a long
// file. Setting it up here, during static initialisation and so on the main thread before any
// context exists, gives the collector its run loop; its timers then fire in the main thread's
// GLib context, which Qt's event loop runs.
const bool kMainRunLoopReady = [] {
    WTF::initializeMainThread();
    return true;
}();

// Script strings cross the boundary as UTF-8 with an explicit length, so text holding NUL
// characters arrives whole in both directions. A leading U+FEFF is text like any other here:
// QString::fromUtf8 drops it as a byte-order mark, which would put every offset into the
// result one place early.
QString fromBytes(GBytes *bytes)
{
    gsize size = 0;
    const auto *data = static_cast<const char *>(g_bytes_get_data(bytes, &size));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(data, static_cast<qsizetype>(size)));
}

constexpr const char *kTookTooLongKey = "quillet-took-too-long";

// The time limit is JavaScriptCore's watchdog option, which each virtual machine reads as it
// is made; changing options once one exists crashes compiled code, so it is set exactly once,
// before the first context. The GLib interface has no other way to stop a script, and the
// option, unlike the environment variable, does not reach the programs Quillet starts.
void setTimeLimitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!qEnvironmentVariableIsSet("JSC_watchdog"))
            jsc_options_set_uint("watchdog", static_cast<guint>(ScriptContext::kTimeLimit.count()));
    });
}

// Clears the context's exception, if any, and notes whether it was the watchdog's: that one
// is no script value, carries neither a name nor a message, and reads as below.
bool takeException(JSCContext *context)
{
    JSCException *exception = jsc_context_get_exception(context);
    if (!exception)
        return false;
    if (!jsc_exception_get_name(exception) && !jsc_exception_get_message(exception)) {
        gchar *text = jsc_exception_to_string(exception);
        if (text && qstrcmp(text, "JavaScript execution terminated.") == 0)
            g_object_set_data(G_OBJECT(context), kTookTooLongKey, GINT_TO_POINTER(1));
        g_free(text);
    }
    jsc_context_clear_exception(context);
    return true;
}

void clearException(JSCValue *value)
{
    takeException(jsc_value_get_context(value));
}

bool takeExceptionOf(JSCValue *value)
{
    return takeException(jsc_value_get_context(value));
}

} // namespace

ScriptValue::ScriptValue(const ScriptValue &other) : m_value(other.m_value)
{
    if (m_value)
        g_object_ref(m_value);
}

ScriptValue &ScriptValue::operator=(const ScriptValue &other)
{
    ScriptValue copy(other);
    std::swap(m_value, copy.m_value);
    return *this;
}

ScriptValue &ScriptValue::operator=(ScriptValue &&other) noexcept
{
    std::swap(m_value, other.m_value);
    return *this;
}

ScriptValue::~ScriptValue()
{
    if (m_value)
        g_object_unref(m_value);
}

bool ScriptValue::isNothing() const
{
    return !m_value || jsc_value_is_undefined(m_value) || jsc_value_is_null(m_value);
}

bool ScriptValue::isObject() const
{
    return m_value && jsc_value_is_object(m_value);
}

ScriptValue ScriptValue::property(const char *name) const
{
    if (!isObject())
        return {};
    ScriptValue result(jsc_value_object_get_property(m_value, name));
    if (takeExceptionOf(m_value))
        return {};
    return result;
}

void ScriptValue::setProperty(const char *name, const ScriptValue &value) const
{
    if (!isObject() || value.isEmpty())
        return;
    jsc_value_object_set_property(m_value, name, value.get());
    clearException(m_value);
}

ScriptValue ScriptValue::invoke(const char *method, std::initializer_list<const ScriptValue *> arguments) const
{
    if (!isObject())
        return {};
    std::vector<JSCValue *> values;
    values.reserve(arguments.size());
    for (const ScriptValue *argument : arguments) {
        if (!argument || argument->isEmpty())
            return {};
        values.push_back(argument->get());
    }
    ScriptValue result(
        jsc_value_object_invoke_methodv(m_value, method, static_cast<guint>(values.size()), values.data()));
    if (takeExceptionOf(m_value))
        return {};
    return result;
}

std::optional<QString> ScriptValue::toString() const
{
    if (!m_value)
        return std::nullopt;
    GBytes *bytes = jsc_value_to_string_as_bytes(m_value);
    if (takeExceptionOf(m_value) || !bytes) {
        if (bytes)
            g_bytes_unref(bytes);
        return std::nullopt;
    }
    QString text = fromBytes(bytes);
    g_bytes_unref(bytes);
    return text;
}

int ScriptValue::toInt32() const
{
    if (!m_value)
        return 0;
    const int value = jsc_value_to_int32(m_value);
    clearException(m_value);
    return value;
}

bool ScriptValue::toBoolean() const
{
    return m_value && jsc_value_to_boolean(m_value);
}

std::optional<std::vector<qint32>> ScriptValue::int32Elements() const
{
    if (!m_value || !jsc_value_is_typed_array(m_value) ||
        jsc_value_typed_array_get_type(m_value) != JSC_TYPED_ARRAY_INT32)
        return std::nullopt;
    gsize length = 0;
    const auto *data = static_cast<const qint32 *>(jsc_value_typed_array_get_data(m_value, &length));
    if (!data)
        return std::vector<qint32>();
    return std::vector<qint32>(data, data + length);
}

namespace {

JSCContext *newContext()
{
    Q_UNUSED(kHeapSizeChosen);
    Q_UNUSED(kMainRunLoopReady);
    setTimeLimitOnce();
    return jsc_context_new();
}

} // namespace

ScriptContext::ScriptContext() : m_context(newContext()) {}

ScriptContext::~ScriptContext()
{
    if (m_context)
        g_object_unref(m_context);
}

ScriptValue ScriptContext::evaluate(const QByteArray &utf8Source, const QString &sourceName)
{
    const QByteArray uri = sourceName.toUtf8();
    ScriptValue result(jsc_context_evaluate_with_source_uri(m_context, utf8Source.constData(), utf8Source.size(),
                                                            uri.constData(), 1));
    if (takeException(m_context))
        return {};
    return result;
}

void ScriptContext::giveBackFreedMemory()
{
    // The allocator under every context keeps the pages freed by their heaps and returns them
    // on a thread of its own some half a second later, a little at a time: a hundred
    // megabytes after a context is torn down. This returns them now, the calling thread's
    // cached ones among them.
    WTF::releaseFastMallocFreeMemory();
}

bool ScriptContext::tookTooLong()
{
    const bool tooLong = g_object_get_data(G_OBJECT(m_context), kTookTooLongKey) != nullptr;
    g_object_set_data(G_OBJECT(m_context), kTookTooLongKey, nullptr);
    return tooLong;
}

ScriptValue ScriptContext::global(const char *name) const
{
    return ScriptValue(jsc_context_get_value(m_context, name));
}

ScriptValue ScriptContext::string(const QString &text) const
{
    const QByteArray utf8 = text.toUtf8();
    GBytes *bytes = g_bytes_new(utf8.constData(), static_cast<gsize>(utf8.size()));
    ScriptValue value(jsc_value_new_string_from_bytes(m_context, bytes));
    g_bytes_unref(bytes);
    return value;
}

ScriptValue ScriptContext::boolean(bool value) const
{
    return ScriptValue(jsc_value_new_boolean(m_context, value));
}

ScriptValue ScriptContext::object() const
{
    return ScriptValue(jsc_value_new_object(m_context, nullptr, nullptr));
}

ScriptValue ScriptContext::stringArray(const QStringList &strings) const
{
    std::vector<QByteArray> utf8;
    utf8.reserve(static_cast<size_t>(strings.size()));
    std::vector<const char *> pointers;
    pointers.reserve(static_cast<size_t>(strings.size()) + 1);
    for (const QString &string : strings) {
        utf8.push_back(string.toUtf8());
        pointers.push_back(utf8.back().constData());
    }
    pointers.push_back(nullptr);
    return ScriptValue(jsc_value_new_array_from_strv(m_context, pointers.data()));
}

} // namespace quillet
