#include "sync/SyncEngineState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillet {

namespace {

const QString kSave = QStringLiteral("save");
const QString kDelete = QStringLiteral("delete");

QJsonObject recordIDObject(const SyncRecordID &id)
{
    return QJsonObject{{QStringLiteral("zone"), id.zoneName}, {QStringLiteral("name"), id.recordName}};
}

} // namespace

SyncEngineState::SyncEngineState(const SyncEngineState &other)
    : accountIdentity(other.accountIdentity)
    , databaseToken(other.databaseToken)
    , zoneTokens(other.zoneTokens)
    , m_pending(other.m_pending)
    , m_pendingZoneSaves(other.m_pendingZoneSaves)
    , m_nextRevision(other.m_nextRevision)
{
    rebuildIndex();
}

SyncEngineState &SyncEngineState::operator=(const SyncEngineState &other)
{
    if (this != &other) {
        SyncEngineState copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void SyncEngineState::rebuildIndex()
{
    m_index.clear();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        m_index[it->change.id] = it;
}

void SyncEngineState::erase(const SyncRecordID &id)
{
    const auto found = m_index.find(id);
    if (found == m_index.end())
        return;
    m_pending.erase(found->second);
    m_index.erase(found);
}

bool SyncEngineState::addPendingRecordChanges(const std::vector<SyncPendingRecordChange> &changes)
{
    bool changed = false;
    for (const SyncPendingRecordChange &change : changes) {
        const auto found = m_index.find(change.id);
        if (found != m_index.end() && found->second->change.kind == change.kind) {
            found->second->revision = m_nextRevision++;
            continue;
        }
        erase(change.id);
        m_pending.push_back({change, m_nextRevision++});
        m_index[change.id] = std::prev(m_pending.end());
        changed = true;
    }
    return changed;
}

void SyncEngineState::removePendingRecordChanges(const std::vector<SyncPendingRecordChange> &changes)
{
    for (const SyncPendingRecordChange &change : changes) {
        const auto found = m_index.find(change.id);
        if (found != m_index.end() && found->second->change.kind == change.kind)
            erase(change.id);
    }
}

std::vector<SyncPendingRecordChange> SyncEngineState::pendingRecordChanges() const
{
    std::vector<SyncPendingRecordChange> result;
    result.reserve(m_pending.size());
    for (const Entry &entry : m_pending)
        result.push_back(entry.change);
    return result;
}

quint64 SyncEngineState::revision(const SyncPendingRecordChange &change) const
{
    const auto found = m_index.find(change.id);
    return found != m_index.end() && found->second->change.kind == change.kind ? found->second->revision : 0;
}

void SyncEngineState::removePendingRecordChange(const SyncPendingRecordChange &change, quint64 revision)
{
    if (revision != 0 && this->revision(change) == revision)
        erase(change.id);
}

void SyncEngineState::addPendingZoneSave(const QString &zoneName)
{
    if (std::find(m_pendingZoneSaves.begin(), m_pendingZoneSaves.end(), zoneName) == m_pendingZoneSaves.end())
        m_pendingZoneSaves.push_back(zoneName);
}

void SyncEngineState::removePendingZoneSave(const QString &zoneName)
{
    std::erase(m_pendingZoneSaves, zoneName);
}

void SyncEngineState::resetChangeTokens()
{
    databaseToken.clear();
    zoneTokens.clear();
}

void SyncEngineState::reset()
{
    resetChangeTokens();
    m_pending.clear();
    m_index.clear();
    m_pendingZoneSaves.clear();
}

QByteArray SyncEngineState::serialized() const
{
    QJsonObject object;
    if (accountIdentity)
        object.insert(QStringLiteral("account"), *accountIdentity);
    object.insert(QStringLiteral("databaseToken"), QString::fromLatin1(databaseToken.toBase64()));
    QJsonObject zones;
    for (const auto &[zone, token] : zoneTokens)
        zones.insert(zone, QString::fromLatin1(token.toBase64()));
    object.insert(QStringLiteral("zoneTokens"), zones);
    QJsonArray pending;
    for (const Entry &entry : m_pending) {
        QJsonObject change = recordIDObject(entry.change.id);
        change.insert(QStringLiteral("kind"), entry.change.kind == SyncPendingRecordChange::Kind::Save ? kSave : kDelete);
        pending.append(change);
    }
    object.insert(QStringLiteral("pendingRecordChanges"), pending);
    object.insert(QStringLiteral("pendingZoneSaves"), QJsonArray::fromStringList(
                                                          QStringList(m_pendingZoneSaves.begin(), m_pendingZoneSaves.end())));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SyncEngineState> SyncEngineState::fromSerialized(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto isString = [](const QJsonValue &value) { return value.isString(); };
    if (!object.value(QStringLiteral("databaseToken")).isString() || !object.value(QStringLiteral("zoneTokens")).isObject()
        || !object.value(QStringLiteral("pendingRecordChanges")).isArray()
        || !object.value(QStringLiteral("pendingZoneSaves")).isArray())
        return std::nullopt;

    SyncEngineState state;
    const QJsonValue account = object.value(QStringLiteral("account"));
    if (account.isString())
        state.accountIdentity = account.toString();
    else if (!account.isUndefined())
        return std::nullopt;
    state.databaseToken = QByteArray::fromBase64(object.value(QStringLiteral("databaseToken")).toString().toLatin1());
    const QJsonObject zones = object.value(QStringLiteral("zoneTokens")).toObject();
    for (auto it = zones.begin(); it != zones.end(); ++it) {
        if (!isString(it.value()))
            return std::nullopt;
        state.zoneTokens[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
    }
    std::vector<SyncPendingRecordChange> changes;
    for (const QJsonValue &value : object.value(QStringLiteral("pendingRecordChanges")).toArray()) {
        const QJsonObject change = value.toObject();
        const QString kind = change.value(QStringLiteral("kind")).toString();
        if ((kind != kSave && kind != kDelete) || !isString(change.value(QStringLiteral("zone")))
            || !isString(change.value(QStringLiteral("name"))))
            return std::nullopt;
        changes.push_back({kind == kSave ? SyncPendingRecordChange::Kind::Save : SyncPendingRecordChange::Kind::Delete,
                           {change.value(QStringLiteral("zone")).toString(), change.value(QStringLiteral("name")).toString()}});
    }
    state.addPendingRecordChanges(changes);
    for (const QJsonValue &value : object.value(QStringLiteral("pendingZoneSaves")).toArray()) {
        if (!value.isString())
            return std::nullopt;
        state.addPendingZoneSave(value.toString());
    }
    return state;
}

} // namespace quillet
