// The session file, as read at launch. A session that decodes must write back to bytes that
// decode to the same session, or the next launch would lose or change the user's tabs.
#include "FuzzCheck.h"

#include "model/SessionData.h"

#include <cstddef>
#include <cstdint>

using quillet::SessionData;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<SessionData> session = SessionData::fromJson(bytes, &error);
    FUZZ_CHECK(session.has_value() != !error.isEmpty());
    if (!session)
        return 0;
    const QByteArray written = session->toJson();
    QByteArray streamed;
    FUZZ_CHECK(session->writeJson([&](QByteArrayView piece) {
        streamed.append(piece);
        return true;
    }));
    FUZZ_CHECK(streamed == written);
    QString again;
    const std::optional<SessionData> reread = SessionData::fromJson(written, &again);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(*reread == *session);
    return 0;
}
