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
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace quillet {

namespace {

// xdg-open's exit status when it found no way to open the file: no application for its type,
// and none of its fallbacks (mailcap, a browser) either.
constexpr int kXdgOpenFoundNoMethod = 3;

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

    // xdg-open is what Qt itself starts for a file, but Qt only starts it and so never learns
    // that it found no application: run it here and read its exit status.
    void openInDefaultApplication(const QUrl &fileURL, OpenFailureHandler onFailure) override
    {
        const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (launcher.isEmpty()) {
            // Qt knows the launchers of some desktops besides xdg-open.
            if (!QDesktopServices::openUrl(fileURL)) {
                qCInfo(lcDiagnostics, "The desktop has no application for a file: xdg-open is not installed");
                report(std::move(onFailure), {OpenFailure::Kind::NoLauncher, 0});
            }
            return;
        }
        // Not owned by anything that ends with the application: a launcher still waiting for the
        // application it ran (xdg-open outside a desktop) goes on when Quillet quits. Its output
        // goes where Quillet's goes, as before, so an application still running after Quillet
        // never writes into a pipe that nobody reads any more.
        auto *process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProgram(launcher);
        process->setArguments({fileURL.isLocalFile() ? fileURL.toLocalFile() : fileURL.toString(QUrl::FullyEncoded)});
        QObject::connect(process, &QProcess::finished, process,
                         [process, onFailure](int exitCode, QProcess::ExitStatus exitStatus) {
                             process->deleteLater();
                             if (exitStatus == QProcess::NormalExit && exitCode == 0)
                                 return;
                             if (exitStatus == QProcess::NormalExit && exitCode == kXdgOpenFoundNoMethod) {
                                 qCInfo(lcDiagnostics, "The desktop has no application for a file");
                                 report(onFailure, {OpenFailure::Kind::NoApplication, exitCode});
                                 return;
                             }
                             const int status = exitStatus == QProcess::NormalExit ? exitCode : -1;
                             qCInfo(lcDiagnostics, "xdg-open did not open a file (status %d)", status);
                             report(onFailure, {OpenFailure::Kind::Failed, status});
                         });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, onFailure](QProcess::ProcessError error) {
                             // A crash also ends with finished().
                             if (error != QProcess::FailedToStart)
                                 return;
                             process->deleteLater();
                             qCInfo(lcDiagnostics, "xdg-open could not be started: %s",
                                    qUtf8Printable(process->errorString()));
                             report(onFailure, {OpenFailure::Kind::NoLauncher, 0});
                         });
        process->start();
    }

private:
    // Later on the main thread, as the launcher's end is reported.
    static void report(OpenFailureHandler onFailure, const OpenFailure &failure)
    {
        if (!onFailure)
            return;
        QTimer::singleShot(0, qApp, [onFailure = std::move(onFailure), failure] { onFailure(failure); });
    }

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
