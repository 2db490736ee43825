#include "platform/core/NotificationCenter.h"

#include "platform/core/MainThread.h"

#include <algorithm>

namespace quillet {

NotificationCenter::NotificationCenter(QObject *parent)
    : QObject(parent)
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString &name, QObject *owner, Handler handler,
                                                          const QObject *sender)
{
    Q_ASSERT(owner);
    const Token token = m_nextToken++;
    m_observers.push_back({token, name, owner, sender, std::move(handler)});
    watchOwner(owner);
    return token;
}

void NotificationCenter::watchOwner(QObject *owner)
{
    if (std::find(m_watchedOwners.begin(), m_watchedOwners.end(), owner) != m_watchedOwners.end())
        return;
    m_watchedOwners.push_back(owner);
    // The owner is half destroyed when this runs: only its address is used.
    connect(owner, &QObject::destroyed, this, [this, owner] { removeObservers(owner); });
}

void NotificationCenter::removeObserver(Token token)
{
    std::erase_if(m_observers, [token](const Observer &o) { return o.token == token; });
}

void NotificationCenter::removeObservers(const QObject *owner)
{
    std::erase_if(m_observers, [owner](const Observer &o) { return o.owner == owner; });
    std::erase(m_watchedOwners, owner);
}

void NotificationCenter::post(const QString &name, const QObject *sender, const QVariantMap &userInfo)
{
    Notification notification{name, sender, userInfo};
    if (isMainThread()) {
        deliver(notification);
        return;
    }
    QMetaObject::invokeMethod(this, [this, notification] { deliver(notification); }, Qt::QueuedConnection);
}

void NotificationCenter::deliver(const Notification &notification)
{
    // Handlers may add or remove observers: walk a snapshot of tokens and look each one up again.
    std::vector<Token> tokens;
    for (const Observer &o : m_observers) {
        if (o.name == notification.name && (!o.sender || o.sender == notification.sender))
            tokens.push_back(o.token);
    }
    for (Token token : tokens) {
        auto it = std::find_if(m_observers.begin(), m_observers.end(),
                               [token](const Observer &o) { return o.token == token; });
        if (it == m_observers.end())
            continue;
        Handler handler = it->handler; // a copy: the handler may remove its own observer
        handler(notification);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    return static_cast<int>(std::count_if(m_observers.begin(), m_observers.end(),
                                          [&name](const Observer &o) { return o.name == name; }));
}

} // namespace quillet
