/*
 * Decides by a lock file which process is the running instance and carries later launches'
 * requests to it over a local socket. The first process takes the lock, then listens; another one
 * fails to take it, connects, writes one frame and waits for a single byte in answer. On the
 * listening side acceptConnections() sets up each socket and readRequest() turns a complete frame
 * into signals. The lock alone settles the roles, so both sides must use the same folder.
 */
#include "platform/session/SingleInstance.h"

#include "platform/core/Log.h"
#include "platform/session/HandOverFrame.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <optional>

namespace quillet {

namespace {

using namespace std::chrono_literals;

// The running instance answers one byte once it took the request.
constexpr char kAccepted = 'K';

// A later launch tries to connect this often while the running instance may still be starting.
constexpr unsigned long kConnectRetryMilliseconds = 50;
// A connection that sends no complete request in this time is dropped.
constexpr auto kRequestTimeout = 10s;

const char *const kLockName = "quillet.lock";
const char *const kSocketName = "quillet.socket";

} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder()
{
    // Qt makes sure the runtime folder belongs to the user and is private (0700).
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::socketPath() const
{
    return m_folder + u'/' + QLatin1String(kSocketName);
}

SingleInstance::Role SingleInstance::start(const Request &request, QString *error)
{
    if (takeLock()) {
        acceptLaterLaunches();
        return Role::Primary;
    }
    return handOver(request, error) ? Role::Secondary : Role::Failed;
}

// True means that this process should run, not that it holds the lock: m_lock stays null when no
// lock could be created.
bool SingleInstance::takeLock()
{
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(m_folder + u'/' + QLatin1String(kLockName));
    // Only a lock whose process is gone is stale, however old it is.
    m_lock->setStaleLockTime(0);
    // A wait of 0 makes this answer at once. LockFailedError means that another process holds the
    // lock; other errors mean that the file could not be used.
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() != QLockFile::LockFailedError) {
        // No lock can be had here at all: run on, alone.
        qCWarning(lcDiagnostics).noquote() << "[SingleInstance] Cannot create the lock file in" << m_folder
                                           << "; later launches will start their own instance";
        m_lock.reset();
        return true;
    }
    m_lock.reset();
    return false;
}

void SingleInstance::acceptLaterLaunches()
{
    // Without the lock another instance may be alive, and listen() would remove its socket file.
    if (!m_lock)
        return;
    QString listenError;
    if (!listen(&listenError))
        qCWarning(lcDiagnostics).noquote() << "[SingleInstance] Later launches cannot reach this one:" << listenError;
}

void SingleInstance::releaseLock()
{
    // Destroying the QLockFile unlocks it, and another launch can then become the running
    // instance.
    m_lock.reset();
}

bool SingleInstance::listen(QString *error)
{
    // Holding the lock, no other instance can be using the socket: a socket file left there
    // belongs to a crashed instance.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    // Has to come before listen(), which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        *error = m_server->errorString();
        // m_server stays null unless it is listening.
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

bool SingleInstance::handOver(const Request &request, QString *error)
{
    // One deadline covers connecting, writing and the answer: with the default 15 seconds, a
    // connection that took 12 leaves 3 for the rest.
    const QDeadlineTimer deadline(m_handOverTimeout);
    QLocalSocket socket;
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The running instance takes its lock before it listens, so a missing socket may only mean
    // that it is still starting. The deadline is checked after an attempt, so at least one is
    // made.
    while (true) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
            break;
        if (deadline.hasExpired())
            return fail(QStringLiteral("Quillet is running but does not answer: %1").arg(socket.errorString()));
        QThread::msleep(kConnectRetryMilliseconds);
    }
    socket.write(HandOverFrame::encode(request));
    // One wait may end with only part of the frame written.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
            return fail(QStringLiteral("Could not reach the running Quillet: %1").arg(socket.errorString()));
    }
    // A connection closed without an answer, as happens to a malformed request, ends this wait
    // with an error too.
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return fail(QStringLiteral("The running Quillet did not take the request: %1").arg(socket.errorString()));
    }
    char answer = 0;
    socket.getChar(&answer);
    if (answer != kAccepted)
        return fail(QStringLiteral("The running Quillet refused the request"));
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::acceptConnections()
{
    // One signal may stand for several waiting connections.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Connected before anything can close the socket, since this is what deletes it after an
        // answer, an abort or the timeout.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        QTimer::singleShot(kRequestTimeout, socket, [socket] { socket->abort(); });
        // Bytes may have arrived before readyRead was connected, and no further signal need follow
        // for them.
        readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < HandOverFrame::kHeaderSize)
        return;
    // Only peeked at, so that an incomplete frame stays whole for the next call. With a 40-byte
    // payload of which 39 bytes are there, nothing is consumed until the last one arrives.
    const std::optional<quint32> length = HandOverFrame::payloadLength(socket->peek(HandOverFrame::kHeaderSize));
    if (!length) {
        qCWarning(lcDiagnostics) << "[SingleInstance] Dropped a malformed request";
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < HandOverFrame::kHeaderSize + *length)
        return;
    socket->skip(HandOverFrame::kHeaderSize);
    const std::optional<Request> request = HandOverFrame::decodePayload(socket->read(*length));
    if (!request) {
        qCWarning(lcDiagnostics) << "[SingleInstance] Dropped a malformed request";
        socket->abort();
        return;
    }
    // Answered before the signals, so that slow slots do not keep the launch waiting. The byte
    // says that the request was understood, not that its files were opened.
    socket->putChar(kAccepted);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT handOverReceived(request->startupId, request->activationToken);
    // Files win over the action: a request with both opens the files and toggles nothing.
    if (!request->filePaths.isEmpty())
        Q_EMIT filesRequested(request->filePaths);
    else if (request->action == Request::Action::ToggleWindow)
        Q_EMIT toggleRequested(false);
    else if (request->action == Request::Action::ToggleClipboard)
        Q_EMIT toggleRequested(true);
    else
        Q_EMIT reopenRequested();
}

} // namespace quillet
