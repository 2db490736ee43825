#include "support/SwayTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace quillet::test {

namespace {

QString focusedTitle(const QJsonObject &node, std::optional<qint64> pid)
{
    if (node.value(QStringLiteral("focused")).toBool()
        && (!pid || node.value(QStringLiteral("pid")).toInteger() == *pid))
        return node.value(QStringLiteral("name")).toString();
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray()) {
            const QString title = focusedTitle(child.toObject(), pid);
            if (!title.isEmpty())
                return title;
        }
    }
    return {};
}

} // namespace

QByteArray outputOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return process.readAllStandardOutput();
}

QJsonObject swayTree()
{
    return QJsonDocument::fromJson(outputOf(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")}))
        .object();
}

QString focusedWindowTitle(std::optional<qint64> pid)
{
    return focusedTitle(swayTree(), pid);
}

} // namespace quillet::test
