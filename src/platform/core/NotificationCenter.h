#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace quillet {

struct Notification
{
    QString name;
    const QObject *sender = nullptr;
    QVariantMap userInfo;
};

// Named notifications with a sender and a map of values, delivered on the main thread.
// Observers belong to an owner object and go away with it.
class NotificationCenter final : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(const Notification &)>;
    using Token = quint64;

    explicit NotificationCenter(QObject *parent = nullptr);
    ~NotificationCenter() override;

    // The process-wide centre.
    static NotificationCenter &defaultCenter();

    // Calls the handler for every notification of that name; with a sender, only for
    // notifications from that sender. The observer is removed when the owner is destroyed.
    Token addObserver(const QString &name, QObject *owner, Handler handler, const QObject *sender = nullptr);
    void removeObserver(Token token);
    void removeObservers(const QObject *owner);

    // Delivers synchronously when called on the main thread, else queues the delivery to it.
    void post(const QString &name, const QObject *sender = nullptr, const QVariantMap &userInfo = {});

    int observerCount(const QString &name) const;

private:
    struct Observer
    {
        Token token;
        QString name;
        const QObject *owner;
        const QObject *sender;
        Handler handler;
    };

    void deliver(const Notification &notification);
    void watchOwner(QObject *owner);

    std::vector<Observer> m_observers;
    std::vector<const QObject *> m_watchedOwners;
    Token m_nextToken = 1;
};

} // namespace quillet
