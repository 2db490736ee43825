/*
 * Talks to sway by running swaymsg: commands go out as text, and the window tree comes back as
 * JSON. The tree helpers work on nodes already fetched, so they show the moment of the swayTree()
 * call, while focusedWindowTitle() fetches a new tree each time. resizeOutput() converts to the
 * compositor's pixels, sends the command and waits for Qt to follow.
 */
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

// Searches depth first, tiled children before floating ones. An empty result means not found, so a
// focused window without a title looks the same as no focus.
QString focusedTitle(const QJsonObject &node, std::optional<qint64> pid)
{
    // A node without a pid reads as 0 and so does not match a real process.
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
    // A program that cannot be started also ends here; the exit code is not looked at, so a failed
    // program's output is still returned.
    if (!process.waitForFinished(10000))
        return {};
    return process.readAllStandardOutput();
}

QString swaymsg(const QString &command)
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), {command});
    if (!waitForFinished(process))
        return QStringLiteral("swaymsg did not finish: ") + command;
    // The text starts with the command, so it is not taken for the empty string that means
    // success.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return command + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    return {};
}

QJsonObject swayTree()
{
    // Output that is empty or not JSON gives an empty object, in which the helpers find no nodes.
    return QJsonDocument::fromJson(outputOf(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")}))
        .object();
}

QRect swayRect(const QJsonObject &node, const char *name)
{
    const QJsonObject rect = node.value(QLatin1String(name)).toObject();
    // Missing members read as 0, so a node without this rectangle gives one of zero size.
    return {rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
            rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt()};
}

QRect swayFrame(const QJsonObject &node)
{
    const QRect rect = swayRect(node);
    const QRect deco = swayRect(node, "deco_rect");
    // A window at y 30 and 570 high with a title bar of 30 gives a frame at y 0, 600 high.
    return QRect(rect.x(), rect.y() - deco.height(), rect.width(), rect.height() + deco.height());
}

QRect swayOutput(const QJsonObject &tree)
{
    for (const QJsonValue child : tree.value(QStringLiteral("nodes")).toArray()) {
        if (child.toObject().value(QStringLiteral("name")).toString() == QLatin1String("HEADLESS-1"))
            return swayRect(child.toObject());
    }
    return {};
}

QString focusedWindowTitle(std::optional<qint64> pid)
{
    return focusedTitle(swayTree(), pid);
}

int compositorPixels(int qtPixels)
{
    // Rounds up: at a ratio of 1.5, 101 becomes 151.5 and then 152.
    return qCeil(qtPixels * QGuiApplication::primaryScreen()->devicePixelRatio());
}

bool resizeOutput(QSize qtPixels)
{
    const QString size = QStringLiteral("%1x%2").arg(compositorPixels(qtPixels.width())).arg(compositorPixels(qtPixels.height()));
    // An empty answer only means that sway accepted the command; Qt learns of the new size later,
    // hence the wait.
    if (!swaymsg(QStringLiteral("output HEADLESS-1 resolution ") + size).isEmpty())
        return false;
    // The compositor's pixels back in Qt's may round either way.
    return waitUntil([&] {
        // For 101 the output is 152 wide, which is about 101.3 in Qt's pixels, so one pixel of
        // difference is accepted.
        const QSize shown = QGuiApplication::primaryScreen()->availableGeometry().size();
        return std::abs(shown.width() - qtPixels.width()) <= 1 && std::abs(shown.height() - qtPixels.height()) <= 1;
    });
}

} // namespace quillet::test
