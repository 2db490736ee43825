// The clipboard history file. Entries that decode must save and load unchanged, no entry may
// name a file outside the image folder, and every text entry has its text and every image entry
// its file name (what cannot be shown is left out).
#include "FuzzCheck.h"

#include "clipboard/store/ClipboardEntry.h"

#include <cstddef>
#include <cstdint>

using quillet::ClipboardEntry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<QList<ClipboardEntry>> entries = ClipboardEntry::decodeList(bytes, &error);
    if (!entries)
        return 0;
    for (const ClipboardEntry &entry : *entries) {
        FUZZ_CHECK(entry.isText() ? entry.text.has_value() : entry.imageFileName.has_value());
        if (entry.imageFileName) {
            FUZZ_CHECK(ClipboardEntry::isValidImageFileName(*entry.imageFileName));
            FUZZ_CHECK(!entry.imageFileName->contains(u'/'));
        }
    }
    const std::optional<QList<ClipboardEntry>> reread = ClipboardEntry::decodeList(ClipboardEntry::encodeList(*entries));
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(*reread == *entries);
    return 0;
}
