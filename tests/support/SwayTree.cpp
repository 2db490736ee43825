#include "support/SwayTree.h"

#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScreen>
#include <QtMath>

#include <cstdlib>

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

int compositorPixels(int qtPixels)
{
    return qCeil(qtPixels * QGuiApplication::primaryScreen()->devicePixelRatio());
}

bool resizeOutput(QSize qtPixels)
{
    const QString size = QStringLiteral("%1x%2").arg(compositorPixels(qtPixels.width())).arg(compositorPixels(qtPixels.height()));
    QProcess swaymsg;
    swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("output HEADLESS-1 resolution ") + size});
    if (!waitForFinished(swaymsg) || swaymsg.exitCode() != 0)
        return false;
    // The compositor's pixels back in Qt's may round either way.
    return waitUntil([&] {
        const QSize shown = QGuiApplication::primaryScreen()->availableGeometry().size();
        return std::abs(shown.width() - qtPixels.width()) <= 1 && std::abs(shown.height() - qtPixels.height()) <= 1;
    });
}

} // namespace quillet::test
