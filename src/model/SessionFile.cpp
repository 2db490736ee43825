#include "model/SessionFile.h"

#include "platform/AtomicFile.h"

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
    contents.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        contents.error = file.errorString();
        contents.bytes.clear();
        return contents;
    }
    contents.session = SessionData::fromJson(contents.bytes, &contents.error);
    contents.status = contents.session ? Status::Decoded : Status::Undecodable;
    return contents;
}

bool SessionFile::write(const SessionData &session, QString *error) const
{
    return write(session.toJson(), error);
}

bool SessionFile::write(const QByteArray &json, QString *error) const
{
    return AtomicFile::write(m_path, json, AtomicFile::Mode::Private, error);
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
