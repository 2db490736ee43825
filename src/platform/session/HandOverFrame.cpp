/*
 * Turns a request into one length-prefixed message and back. A reader passes the fixed-size header
 * to payloadLength(), then hands that many further bytes to decodePayload(). Both directions share
 * the constants below, so a change to the format affects encoding and decoding together.
 */
#include "platform/session/HandOverFrame.h"

#include <QDir>
#include <QtEndian>

namespace quillet {

namespace {

constexpr char kMagic[4] = {'Q', 'L', 'T', '1'};

// The first two are matched as whole entries, the two ending in "=" as prefixes with their value
// behind them.
const QByteArray kToggleOption = "--toggle";
const QByteArray kClipboardOption = "--clipboard";
const QByteArray kStartupIdOption = "--startup-id=";
const QByteArray kActivationTokenOption = "--activation-token=";

} // namespace

QByteArray HandOverFrame::encode(const SingleInstance::Request &request)
{
    QByteArray payload;
    if (request.action == SingleInstance::Request::Action::ToggleWindow)
        payload += kToggleOption + '\0';
    else if (request.action == SingleInstance::Request::Action::ToggleClipboard)
        payload += kClipboardOption + '\0';
    if (!request.startupId.isEmpty())
        payload += kStartupIdOption + request.startupId + '\0';
    if (!request.activationToken.isEmpty())
        payload += kActivationTokenOption + request.activationToken + '\0';
    for (const QString &path : request.filePaths)
        payload += path.toUtf8() + '\0';
    // Four magic and four length bytes make up kHeaderSize. A plain toggle request has the payload
    // "--toggle" plus its NUL, so the length bytes are 00 00 00 09.
    QByteArray message(kMagic, sizeof kMagic);
    const quint32 length = qToBigEndian(static_cast<quint32>(payload.size()));
    message.append(reinterpret_cast<const char *>(&length), sizeof length);
    return message + payload;
}

std::optional<quint32> HandOverFrame::payloadLength(QByteArrayView header)
{
    // The size test comes first: it keeps the four-byte read at offset 4 inside the header.
    if (header.size() < kHeaderSize || !header.startsWith(QByteArrayView(kMagic, sizeof kMagic)))
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(header.data() + sizeof kMagic);
    if (length > kMaxPayloadBytes)
        return std::nullopt;
    return length;
}

std::optional<SingleInstance::Request> HandOverFrame::decodePayload(QByteArrayView payload)
{
    // An empty payload skips the loop and yields a default request. A repeated option overwrites
    // the earlier one, while paths add up in order.
    SingleInstance::Request request;
    qsizetype start = 0;
    while (start < payload.size()) {
        const qsizetype end = payload.indexOf('\0', start);
        // Bytes after the last NUL mean a cut-off entry, which rejects the whole request.
        if (end < 0)
            return std::nullopt;
        const QByteArrayView entry = payload.sliced(start, end - start);
        start = end + 1;
        if (entry == kToggleOption) {
            request.action = SingleInstance::Request::Action::ToggleWindow;
        } else if (entry == kClipboardOption) {
            request.action = SingleInstance::Request::Action::ToggleClipboard;
        } else if (entry.startsWith(kStartupIdOption)) {
            request.startupId = entry.sliced(kStartupIdOption.size()).toByteArray();
        } else if (entry.startsWith(kActivationTokenOption)) {
            request.activationToken = entry.sliced(kActivationTokenOption.size()).toByteArray();
        } else {
            // Only a path from the root: Qt also takes ":name" for absolute (a path into the
            // application's own resources), and "..." in such a path can lead out of it into a
            // relative path once cleaned.
            const QString path = QString::fromUtf8(entry);
            // An empty entry, from two NULs in a row, fails here too.
            if (!path.startsWith(u'/'))
                return std::nullopt;
            request.filePaths.append(QDir::cleanPath(path));
        }
    }
    return request;
}

} // namespace quillet
