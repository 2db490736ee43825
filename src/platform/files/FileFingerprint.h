#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace quillet {

// What a file held, without a copy of it: its length and a digest of its bytes. Two files of
// the same length with different bytes (a copy made over another) have different fingerprints,
// whatever their modification times say.
class FileFingerprint
{
public:
    FileFingerprint() = default;

    static FileFingerprint of(QByteArrayView bytes);
    // As data to keep, and back; nothing for data that is no fingerprint.
    QByteArray toBytes() const;
    static std::optional<FileFingerprint> fromBytes(const QByteArray &bytes);

    qint64 size() const { return m_size; }
    bool operator==(const FileFingerprint &) const = default;

private:
    qint64 m_size = -1;
    QByteArray m_digest;
};

} // namespace quillet
