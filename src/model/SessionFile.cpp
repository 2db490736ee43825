#include "model/SessionFile.h"

#include "platform/core/Strings.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/DataFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillet {

SessionFile::SessionFile(QString path, qint64 maximumSize)
    : m_path(std::move(path))
    , m_maximumSize(maximumSize)
{
}

SessionFile::Contents SessionFile::read() const
{
    Contents contents;
    DataFile::Contents file = DataFile::read(m_path, m_maximumSize);
    if (file.status != DataFile::Status::Read) {
        contents.status = file.status == DataFile::Status::Missing ? Status::Missing : Status::Unreadable;
        contents.error = file.reason(m_maximumSize);
        return contents;
    }
    QByteArray bytes = std::move(file.bytes);
    contents.session = SessionData::fromJson(bytes, &contents.error);
    contents.status = contents.session ? Status::Decoded : Status::Undecodable;
    // The bytes of a decoded session go at once instead of living as long as its texts.
    if (!contents.session)
        contents.bytes = std::move(bytes);
    return contents;
}

bool SessionFile::write(const SessionData &session, QString *error) const
{
    // Streamed tab by tab: the encoded session never sits whole in memory beside the texts. A
    // session larger than is read is not written: the next launch would not restore it.
    qint64 size = 0;
    const bool written = AtomicFile::write(
        m_path,
        [this, &session, &size](const AtomicFile::Sink &sink) {
            return session.writeJson([&](QByteArrayView piece) {
                size += piece.size();
                return size <= m_maximumSize && sink(piece);
            });
        },
        AtomicFile::Mode::Private, error);
    if (!written && size > m_maximumSize && error)
        *error = Strings::format("data_file.write_too_large", DataFile::sizeText(m_maximumSize, size));
    return written;
}

bool SessionFile::holds(const SessionData &session) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray read;
    const bool same = session.writeJson([&](QByteArrayView piece) {
        read.resize(piece.size());
        return file.read(read.data(), piece.size()) == piece.size() && QByteArrayView(read) == piece;
    });
    char extra = 0;
    return same && file.read(&extra, 1) == 0;
}

bool SessionFile::backUp(const QByteArray &bytes, QString *error) const
{
    return AtomicFile::write(backupPath(), bytes, AtomicFile::Mode::Private, error);
}

bool SessionFile::setAside(QString *error) const
{
    // rename(2) replaces the earlier backup in one step; QFile::rename would refuse.
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(backupPath()).constData()) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace quillet
