// What a later launch, or any other process of the user, writes to the running instance's
// socket, read the way the running instance reads it: the header, then the payload it announces.
#include "FuzzCheck.h"

#include "platform/session/HandOverFrame.h"


#include <cstddef>
#include <cstdint>

using quillet::HandOverFrame;
using quillet::SingleInstance;

namespace {

void checkRequest(const SingleInstance::Request &request)
{
    for (const QString &path : request.filePaths)
        FUZZ_CHECK(path.startsWith(u'/'));
    const QByteArray frame = HandOverFrame::encode(request);
    const std::optional<quint32> length = HandOverFrame::payloadLength(frame);
    FUZZ_CHECK(length && HandOverFrame::kHeaderSize + *length == frame.size());
    const std::optional<SingleInstance::Request> reread =
        HandOverFrame::decodePayload(QByteArrayView(frame).sliced(HandOverFrame::kHeaderSize));
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(reread->filePaths == request.filePaths);
    FUZZ_CHECK(reread->action == request.action);
    FUZZ_CHECK(reread->startupId == request.startupId);
    FUZZ_CHECK(reread->activationToken == request.activationToken);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.size() < HandOverFrame::kHeaderSize)
        return 0;
    const std::optional<quint32> length = HandOverFrame::payloadLength(bytes.first(HandOverFrame::kHeaderSize));
    if (!length || bytes.size() < HandOverFrame::kHeaderSize + *length)
        return 0;
    const std::optional<SingleInstance::Request> request =
        HandOverFrame::decodePayload(bytes.sliced(HandOverFrame::kHeaderSize, *length));
    if (request)
        checkRequest(*request);
    return 0;
}
