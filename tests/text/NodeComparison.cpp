/*
 * Supplies what a comparison with node needs on disk: compiled-in resources as plain files, and
 * the path of a node program.
 */
#include "NodeComparison.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace quillet::test {

QString extractResource(const QTemporaryDir &folder, const char *resource)
{
    QFile file(QString::fromLatin1(resource));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the last part of the resource path is kept, so resources copied to one folder need
    // different file names.
    const QString path = folder.filePath(QFileInfo(file.fileName()).fileName());
    writeFile(path, file.readAll());
    return path;
}

QString nodeExecutable()
{
    for (const QString &name : {QStringLiteral("node"), QStringLiteral("nodejs")}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

} // namespace quillet::test
