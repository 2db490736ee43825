#pragma once

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quillet::bench {

// Fills the folder with `entries` empty files and folders (every tenth), named in no particular
// order, in mixed case, with digits and accents; every name ends in its number, so none repeats.
inline void fillLargeFolder(const QString &folder, int entries)
{
    QRandomGenerator random(17);
    static const QStringList stems{QStringLiteral("report"), QStringLiteral("Élan"), QStringLiteral("notes"),
                                   QStringLiteral("Zeta"),   QStringLiteral("draft"), QStringLiteral("ärger")};
    for (int i = 0; i < entries; ++i) {
        const QString name = stems[int(random.bounded(stems.size()))] + u'-' + QString::number(random.bounded(1'000'000))
            + u'-' + QString::number(i);
        if (i % 10 == 0)
            QDir(folder).mkdir(name);
        else
            (void)QFile(QDir(folder).filePath(name + QStringLiteral(".txt"))).open(QIODevice::WriteOnly);
    }
}

// A folder of `Entries` entries, made the first time it is asked for and removed at exit.
template <int Entries>
QString sharedLargeFolder()
{
    static QTemporaryDir dir;
    static const bool made = (fillLargeFolder(dir.path(), Entries), true);
    Q_UNUSED(made);
    return dir.path();
}

} // namespace quillet::bench
