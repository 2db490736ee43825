#include "model/SessionFile.h"

#include "platform/files/AtomicFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillet {

SessionFile::SessionFile(QString path)
    : m_path(std::move(path))
{
}

SessionFile::Contents SessionFile::read() const
{
    Contents contents;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        contents.error = file.errorString();
        return contents;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        contents.error = file.errorString();
        return contents;
    }
    contents.session = SessionData::fromJson(bytes, &contents.error);
    contents.status = contents.session ? Status::Decoded : Status::Undecodable;
    // The bytes of a decoded session go at once instead of living as long as its texts.
    if (!contents.session)
        contents.bytes = std::move(bytes);
    return contents;
}

bool SessionFile::write(const SessionData &session, QString *error) const
{
    // Streamed tab by tab: the encoded session never sits whole in memory beside the texts.
    return AtomicFile::write(
        m_path, [&session](const AtomicFile::Sink &sink) { return session.writeJson(sink); },
        AtomicFile::Mode::Private, error);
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
