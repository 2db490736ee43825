#include "sync/CloudDeletionJournal.h"

#include "sync/CloudSyncEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillet {

namespace {

// A change tag is the server's text; one longer than this is not one of its tags.
constexpr qsizetype kMaxChangeTagLength = CloudSyncEngine::kMaxChangeTagLength;

bool isRecordName(const QString &name)
{
    return CloudSyncEngine::uuidFromRecordName(name).has_value();
}

} // namespace

bool CloudDeletionJournal::add(const QString &name, const QString &changeTag)
{
    if (m_deletions.contains(name))
        return false;
    const quint64 order = m_nextOrder++;
    m_deletions.insert(name, {changeTag, order});
    m_order.emplace(order, name);
    while (m_deletions.size() > kMaxDeletions) {
        const auto oldest = m_order.begin();
        m_deletions.remove(oldest->second);
        m_order.erase(oldest);
    }
    return true;
}

bool CloudDeletionJournal::remove(const QString &name)
{
    const auto found = m_deletions.constFind(name);
    if (found == m_deletions.constEnd())
        return false;
    m_order.erase(found->order);
    m_deletions.erase(found);
    return true;
}

std::optional<QString> CloudDeletionJournal::changeTag(const QString &name) const
{
    const auto found = m_deletions.constFind(name);
    if (found == m_deletions.constEnd())
        return std::nullopt;
    return found->changeTag;
}

std::vector<CloudDeletionJournal::Deletion> CloudDeletionJournal::deletions() const
{
    std::vector<Deletion> result;
    result.reserve(m_order.size());
    for (const auto &[order, name] : m_order)
        result.push_back({name, m_deletions.value(name).changeTag});
    return result;
}

std::optional<QString> CloudDeletionJournal::knownChangeTag(const QString &name) const
{
    const auto found = m_known.constFind(name);
    if (found == m_known.constEnd())
        return std::nullopt;
    return *found;
}

QByteArray CloudDeletionJournal::encode() const
{
    QJsonArray deleted;
    for (const Deletion &deletion : deletions())
        deleted.append(QJsonArray{deletion.name, deletion.changeTag});
    QJsonObject known;
    for (auto it = m_known.begin(); it != m_known.end(); ++it)
        known.insert(it.key(), it.value());
    return QJsonDocument(QJsonObject{{QStringLiteral("deletions"), deleted}, {QStringLiteral("known"), known}})
        .toJson(QJsonDocument::Compact);
}

CloudDeletionJournal CloudDeletionJournal::decode(const QByteArray &bytes)
{
    CloudDeletionJournal journal;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isArray()) {
        for (const QJsonValue &value : document.array()) {
            if (isRecordName(value.toString()))
                journal.add(value.toString(), QString());
        }
        return journal;
    }
    for (const QJsonValue &value : document.object().value(QStringLiteral("deletions")).toArray()) {
        const QJsonArray pair = value.toArray();
        const QString name = pair.at(0).toString();
        const QString tag = pair.at(1).toString();
        if (pair.size() == 2 && pair.at(1).isString() && isRecordName(name) && tag.size() <= kMaxChangeTagLength)
            journal.add(name, tag);
    }
    const QJsonObject known = document.object().value(QStringLiteral("known")).toObject();
    for (auto it = known.begin(); it != known.end(); ++it) {
        if (isRecordName(it.key()) && it.value().isString() && it.value().toString().size() <= kMaxChangeTagLength)
            journal.m_known.insert(it.key(), it.value().toString());
    }
    return journal;
}

} // namespace quillet
