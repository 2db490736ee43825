#include "platform/session/AutostartLoginItem.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/DataFile.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace quillet {

namespace {

const QString kEntryName = QStringLiteral("quillet.desktop");
const QString kMarker = QStringLiteral("X-Quillet-LoginItem=true");
// Far more than a desktop entry takes.
constexpr qint64 kMaximumEntrySize = 1'000'000;

// The entry's text, or nothing when there is none or it cannot be read: a device or a pipe in
// its place would never end, or never be written to.
std::optional<QString> readEntry(const QString &path)
{
    const DataFile::Contents file = DataFile::read(path, kMaximumEntrySize);
    if (file.status != DataFile::Status::Read)
        return std::nullopt;
    return QString::fromUtf8(file.bytes);
}

} // namespace

AutostartLoginItem::AutostartLoginItem(QString autostartDirectory, QString executablePath)
    : m_directory(std::move(autostartDirectory))
    , m_executablePath(std::move(executablePath))
{
}

QString AutostartLoginItem::entryPath() const
{
    return QDir(m_directory).filePath(kEntryName);
}

QString AutostartLoginItem::execLine(const QString &executablePath)
{
    // Quoted argument rules of the desktop entry format: backslash before ", `, $ and \,
    // and % doubled since it starts a field code.
    QString quoted;
    for (const QChar c : executablePath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    // The entry file is itself an escaped string, so each backslash is written twice.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'\n', QStringLiteral("\\n"));
    quoted.replace(u'\t', QStringLiteral("\\t"));
    quoted.replace(u'\r', QStringLiteral("\\r"));
    return u'"' + quoted + u'"';
}

LoginItem::Status AutostartLoginItem::status() const
{
    const std::optional<QString> entry = readEntry(entryPath());
    if (!entry)
        return Status::NotRegistered;
    const QString &content = *entry;
    const bool ours = content.contains(kMarker);
    const bool disabled = content.contains(QStringLiteral("Hidden=true"))
        || content.contains(QStringLiteral("X-GNOME-Autostart-enabled=false"));
    return ours && !disabled ? Status::Enabled : Status::NotRegistered;
}

bool AutostartLoginItem::registerItem(QString *error)
{
    if (!QDir().mkpath(m_directory)) {
        if (error)
            *error = QStringLiteral("Cannot create %1").arg(m_directory);
        return false;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quillet\n"
                                         "Comment=Scratchpad editor in the system tray\n"
                                         "Exec=%1\n"
                                         "Icon=quillet\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n"
                                         "%2\n")
                              .arg(execLine(m_executablePath), kMarker);
    return AtomicFile::write(entryPath(), entry.toUtf8(), AtomicFile::Mode::Private, error);
}

bool AutostartLoginItem::unregisterItem(QString *error)
{
    QFile file(entryPath());
    if (!file.exists())
        return true;
    // Leave an entry the user wrote by hand alone.
    const std::optional<QString> entry = readEntry(entryPath());
    if (entry && !entry->contains(kMarker))
        return true;
    if (!file.remove()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace quillet
