#include "platform/AtomicFile.h"

#include <QFileDevice>
#include <QSaveFile>

namespace quillet {

bool AtomicFile::write(const QString &path, const QByteArray &data, Mode mode, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The temporary file already exists at this point; restricting it before any byte is
    // written means the content is never readable by others, not even for a moment.
    if (mode == Mode::Private && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace quillet
