#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

namespace quillet {

// Follows who owns the desktop portal's name on a session bus, or the names of its backends.
// The portal may come up after Quillet (at login, where nothing on the bus starts it on
// demand), and it may end and start again while Quillet runs: the new process knows nothing
// of what the old one was asked, so whatever Quillet set up with it has to be set up anew.
// Each change of a name's owner is told as the old one leaving and a new one arriving.
class DesktopPortalWatcher final : public QObject
{
    Q_OBJECT

public:
    // names: the bus name to follow, the portal's own by default, or a namespace followed by
    // "*" for every name in it ("org.example*" is "org.example" and "org.example.<anything>").
    explicit DesktopPortalWatcher(const QDBusConnection &bus, QObject *parent = nullptr);
    DesktopPortalWatcher(const QDBusConnection &bus, const QString &names, QObject *parent = nullptr);

    // Whether the connection can tell at all: a peer-to-peer connection has no bus to ask (its
    // peer is the portal), and a broken one has none either.
    bool canFollow() const { return m_canFollow; }
    // The names followed that have an owner now; asks the bus and waits for its answer.
    QStringList owned() const;
    bool hasOwner() const { return !owned().isEmpty(); }

Q_SIGNALS:
    // A process took the name: the portal (or that backend) started, or started again.
    void appeared(const QString &name);
    // The process that held the name left the bus (it ended, or it crashed).
    void vanished(const QString &name);

private:
    QDBusConnection m_bus;
    QString m_names;
    bool m_canFollow = false;
};

} // namespace quillet
