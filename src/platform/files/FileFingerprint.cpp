/*
 * Reduces bytes to their length and a BLAKE2b-256 digest, and converts that pair to and from a
 * fixed binary form. The form is eight bytes of length followed by the digest, with the length
 * big-endian so that it reads the same on every machine.
 */
#include "platform/files/FileFingerprint.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <limits>

namespace quillet {

namespace {

constexpr QCryptographicHash::Algorithm kAlgorithm = QCryptographicHash::Blake2b_256;
constexpr qsizetype kSizeBytes = sizeof(quint64);

} // namespace

FileFingerprint FileFingerprint::of(QByteArrayView bytes)
{
    FileFingerprint fingerprint;
    fingerprint.m_size = bytes.size();
    fingerprint.m_digest = QCryptographicHash::hash(bytes, kAlgorithm);
    return fingerprint;
}

QByteArray FileFingerprint::toBytes() const
{
    QByteArray bytes(kSizeBytes, Qt::Uninitialized);
    qToBigEndian<quint64>(static_cast<quint64>(m_size), bytes.data());
    return bytes + m_digest;
}

std::optional<FileFingerprint> FileFingerprint::fromBytes(const QByteArray &bytes)
{
    // Exactly 8 + 32 = 40 bytes, so cut or extended data is refused and the reads below stay in
    // range.
    if (bytes.size() != kSizeBytes + QCryptographicHash::hashLength(kAlgorithm))
        return std::nullopt;
    const auto size = qFromBigEndian<quint64>(bytes.constData());
    // A length with its top bit set would turn negative in the signed m_size.
    if (size > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    FileFingerprint fingerprint;
    fingerprint.m_size = static_cast<qint64>(size);
    fingerprint.m_digest = bytes.sliced(kSizeBytes);
    return fingerprint;
}

} // namespace quillet
