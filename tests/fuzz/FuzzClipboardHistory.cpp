// The clipboard history file. Entries that decode must save and load unchanged, and no entry
// may name a file outside the image folder. Either kind may come without its text or file name:
// older files hold such entries and the views show them empty.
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
