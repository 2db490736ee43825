#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace quillet {

// One Quillet per user. The first launch holds a lock file and listens on a local socket that
// only the user can reach, both in the user's runtime folder; a later `quillet FILE...` hands
// its absolute paths to it over the socket and ends, and so does a later `quillet --toggle` or
// `quillet --clipboard`, which a keyboard shortcut of the desktop can run. Paths travel as plain
// data: the running instance only ever opens them as files. Handing over needs no display, so
// a launch does it before it opens one (see takeLock()).
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Role {
        Primary,   // this process is the running instance
        Secondary, // another instance runs and took the request; this process can end
        Failed,    // another instance runs but did not answer; see the error
    };

    // What a launch asks of the running instance.
    struct Request
    {
        enum class Action {
            Open,            // the files; without files, show the window
            ToggleWindow,    // show or hide the window, as the show/hide shortcut does
            ToggleClipboard, // the same with the clipboard tab, as the clipboard shortcut does
        };
        Request(QStringList paths = {}, Action what = Action::Open, QByteArray launcherStartupId = {},
                QByteArray launcherActivationToken = {})
            : filePaths(std::move(paths))
            , action(what)
            , startupId(std::move(launcherStartupId))
            , activationToken(std::move(launcherActivationToken))
        {
        }
        QStringList filePaths;
        Action action = Action::Open;
        // The launcher's startup-notification id ($DESKTOP_STARTUP_ID), which tells when the
        // user launched and ends the launcher's busy feedback.
        QByteArray startupId;
        // The launcher's Wayland activation token ($XDG_ACTIVATION_TOKEN), without which a
        // Wayland compositor does not raise the running instance's window.
        QByteArray activationToken;
    };

    // folder: where the lock and the socket live; the user's runtime folder ($XDG_RUNTIME_DIR)
    // by default.
    explicit SingleInstance(QString folder = defaultFolder(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands the request to the one that runs. A stale lock and
    // socket of a crashed instance are cleared.
    Role start(const Request &request, QString *error = nullptr);

    // start() in steps, for a launch that has no application object yet (and may not be able to
    // make one that opens a display). takeLock() takes the running instance's lock, clearing a
    // stale one, and answers false when another instance holds it; it needs no application
    // object. Holding it, acceptLaterLaunches() takes later launches' requests once an
    // application object exists; releaseLock() gives it up instead. Otherwise handOver() hands
    // the request to the running instance: a QCoreApplication suffices for it, no display is
    // needed.
    bool takeLock();
    void acceptLaterLaunches();
    void releaseLock();
    bool handOver(const Request &request, QString *error = nullptr);

    QString socketPath() const;
    // How long a later launch waits for the running instance to take its request.
    void setHandOverTimeout(std::chrono::milliseconds timeout) { m_handOverTimeout = timeout; }
    static QString defaultFolder();

Q_SIGNALS:
    // A later launch asked to open these absolute paths, in its order.
    void filesRequested(const QStringList &paths);
    // A later launch without files asked the running instance to show itself.
    void reopenRequested();
    // A later launch asked to show or hide the window, with the clipboard tab or not.
    void toggleRequested(bool clipboardTab);
    // A later launch handed over a request, with its launcher's startup id and activation token
    // (each empty without one); comes before the request's own signal.
    void handOverReceived(const QByteArray &startupId, const QByteArray &activationToken);

private:
    bool listen(QString *error);
    void acceptConnections();
    void readRequest(QLocalSocket *socket);

    QString m_folder;
    // Long enough for a running editor that is busy for some seconds (starting up on a loaded
    // machine, loading a dictionary) to take the files instead of the launch failing.
    std::chrono::milliseconds m_handOverTimeout = std::chrono::seconds(15);
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace quillet
