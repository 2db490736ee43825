// A stored global shortcut, as kept in the settings file.
#include "FuzzCheck.h"

#include "model/ShortcutKeys.h"

#include <cstddef>
#include <cstdint>

using quillet::ShortcutKeys;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Wraps the input without copying it, so these bytes must not outlive the call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<ShortcutKeys> keys = ShortcutKeys::fromJson(bytes);
    if (!keys)
        return 0;
    // Keys that decode must survive being saved, or a shortcut would change by being stored.
    const std::optional<ShortcutKeys> reread = ShortcutKeys::fromJson(keys->toJson());
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(*reread == *keys);
    return 0;
}
