// The release service's answer to the update check, which arrives from the network.
#include "FuzzCheck.h"

#include "app/UpdateChecker.h"

#include <cstddef>
#include <cstdint>

using quillet::UpdateChecker;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<UpdateChecker::Release> release = UpdateChecker::decodeRelease(bytes, &error);
    FUZZ_CHECK(release.has_value() == error.isEmpty());
    if (release) {
        // The tag is compared with the running version as the checker does.
        QString tag = release->tagName;
        if (tag.startsWith(u'v'))
            tag.remove(0, 1);
        FUZZ_CHECK(!UpdateChecker::isNewer(tag, tag));
    }
    return 0;
}
