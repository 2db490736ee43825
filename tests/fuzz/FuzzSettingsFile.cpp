// The settings file (defaults.json), which users also edit by hand. What it decodes to must be
// written back in a form that reads the same, so saving a setting changes no other one.
#include "FuzzCheck.h"

#include "platform/preferences/JsonFileUserDefaults.h"

#include <cstddef>
#include <cstdint>

using quillet::JsonFileUserDefaults;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QVariantMap values;
    if (!JsonFileUserDefaults::decode(bytes, &values))
        return 0;
    // Compared as bytes: a NaN setting is not equal to itself as a value.
    const QByteArray written = JsonFileUserDefaults::encode(values);
    QVariantMap reread;
    FUZZ_CHECK(JsonFileUserDefaults::decode(written, &reread));
    FUZZ_CHECK(reread.keys() == values.keys());
    FUZZ_CHECK(JsonFileUserDefaults::encode(reread) == written);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        FUZZ_CHECK(reread.value(it.key()).typeId() == it.value().typeId());
    return 0;
}
