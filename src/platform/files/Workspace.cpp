#include "platform/files/Workspace.h"

#include "platform/core/Log.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

namespace quillet {

namespace {

// The file managers of the common desktops (Files, Dolphin, Thunar, Nemo, Caja) answer the
// freedesktop FileManager1 interface; without one, the folder opens in the default handler.
class DesktopWorkspace final : public Workspace
{
public:
    void copyText(const QString &text) override
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    }

    void revealInFileManager(const QUrl &fileURL) override
    {
        if (!fileURL.isLocalFile())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                           QStringLiteral("/org/freedesktop/FileManager1"),
                                                           QStringLiteral("org.freedesktop.FileManager1"),
                                                           QStringLiteral("ShowItems"));
        call << QStringList{fileURL.toString(QUrl::FullyEncoded)} << QString();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            openFolder(fileURL);
            return;
        }
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), qApp);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [fileURL](QDBusPendingCallWatcher *w) {
            if (QDBusPendingReply<> reply = *w; reply.isError()) {
                qCInfo(lcDiagnostics, "No file manager answered ShowItems (%s); opening the folder",
                       qUtf8Printable(reply.error().name()));
                openFolder(fileURL);
            }
            w->deleteLater();
        });
    }

    void openInDefaultApplication(const QUrl &fileURL) override
    {
        if (!QDesktopServices::openUrl(fileURL))
            qCInfo(lcDiagnostics, "The desktop has no application for a file");
    }

private:
    static void openFolder(const QUrl &fileURL)
    {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileURL.toLocalFile()).absolutePath()));
    }
};

} // namespace

Workspace &Workspace::shared()
{
    static DesktopWorkspace workspace;
    return workspace;
}

} // namespace quillet
