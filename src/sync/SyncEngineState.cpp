/*
 * Holds what sync must remember between runs: the account, the change tokens, and a queue of
 * record and zone changes still to send. Record changes sit in m_pending in sending order, while
 * m_index maps each record to its place there, so both must change together. Adding a change
 * stamps it with a fresh revision; a sender reads that revision before the call and hands it back
 * afterwards, so a change renewed meanwhile stays queued. For storage, a snapshot is taken,
 * written as JSON and later parsed back.
 */
#include "sync/SyncEngineState.h"

#include "platform/json/JsonValue.h"
#include "platform/json/JsonWriter.h"

namespace quillet {

namespace {

// serialized() spells these two words out inside its literals, so a change here has to be made
// there too, or saved states are rejected on reading.
const QString kSave = QStringLiteral("save");
const QString kDelete = QStringLiteral("delete");

} // namespace

// m_index is not copied: its iterators point into the other object's m_pending, so the copy builds
// its own.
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
    // Assigning member by member would bring over iterators into the other list. The copy
    // constructor rebuilds the index first, and the finished copy is then moved in.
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
        m_index.insert(it->change.id, it);
}

void SyncEngineState::erase(const SyncRecordID &id)
{
    const auto found = m_index.find(id);
    if (found == m_index.end())
        return;
    // The list entry goes first, because its iterator is read from the index entry. The other
    // index entries rely on their iterators surviving this.
    m_pending.erase(*found);
    m_index.erase(found);
}

// Keeps at most one change per record, the latest. Returns true only if the queue itself changed;
// a renewed revision is not part of the snapshot and so does not count.
bool SyncEngineState::addPendingRecordChanges(const std::vector<SyncPendingRecordChange> &changes)
{
    bool changed = false;
    for (const SyncPendingRecordChange &change : changes) {
        const auto found = m_index.find(change.id);
        // The change keeps its place but gets a new revision. If a save was sent at revision 7 and
        // is added again as 8, the answer for 7 no longer matches and the save is sent once more.
        if (found != m_index.end() && (*found)->change.kind == change.kind) {
            (*found)->revision = m_nextRevision++;
            continue;
        }
        // A change of the other kind replaces the queued one and goes to the back; for a record
        // not queued this does nothing.
        erase(change.id);
        m_pending.push_back({change, m_nextRevision++});
        m_index.insert(change.id, std::prev(m_pending.end()));
        changed = true;
    }
    return changed;
}

void SyncEngineState::removePendingRecordChanges(const std::vector<SyncPendingRecordChange> &changes)
{
    for (const SyncPendingRecordChange &change : changes) {
        const auto found = m_index.find(change.id);
        // A queued change of the other kind stays: withdrawing a save does not cancel a later
        // delete. The revision is not looked at here.
        if (found != m_index.end() && (*found)->change.kind == change.kind)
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

// Both parameters count down as the room left for their kind. With 2 saves and 1 deletion, a queue
// of S1 D1 D2 S2 S3 gives S1 D1 S2: D2 is passed over, and the walk ends once both are 0.
std::vector<SyncPendingRecordChange> SyncEngineState::nextPendingRecordChanges(std::size_t saves,
                                                                             std::size_t deletions) const
{
    std::vector<SyncPendingRecordChange> result;
    for (auto it = m_pending.begin(); it != m_pending.end() && (saves > 0 || deletions > 0); ++it) {
        std::size_t &room = it->change.kind == SyncPendingRecordChange::Kind::Save ? saves : deletions;
        if (room == 0)
            continue;
        --room;
        result.push_back(it->change);
    }
    return result;
}

// 0 means that this change is not queued, or that the record is queued with the other kind.
quint64 SyncEngineState::revision(const SyncPendingRecordChange &change) const
{
    const auto found = m_index.find(change.id);
    return found != m_index.end() && (*found)->change.kind == change.kind ? (*found)->revision : 0;
}

void SyncEngineState::removePendingRecordChange(const SyncPendingRecordChange &change, quint64 revision)
{
    // One look-up: a send that went through confirms thousands of changes at once.
    const auto found = m_index.find(change.id);
    if (revision == 0 || found == m_index.end() || (*found)->change.kind != change.kind || (*found)->revision != revision)
        return;
    m_pending.erase(*found);
    m_index.erase(found);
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
    // accountIdentity and m_nextRevision stay as they are. As the numbering runs on, a revision
    // read before the reset cannot match a change queued after it.
    resetChangeTokens();
    m_pending.clear();
    m_index.clear();
    m_pendingZoneSaves.clear();
}

SyncEngineState::Snapshot SyncEngineState::snapshot() const
{
    return {accountIdentity, databaseToken, zoneTokens, pendingRecordChanges(), m_pendingZoneSaves};
}

QByteArray SyncEngineState::Snapshot::serialized() const
{
    // Assembled by hand: the pending changes of a trimmed clipboard history run to a hundred
    // thousand, and the state is written at every change of it.
    QByteArray out;
    // A rough guess to spare regrowth, not a limit: 1,000 changes reserve 80,256 bytes.
    out.reserve(256 + qsizetype(pendingRecordChanges.size()) * 80);
    out += '{';
    // Without an identity the key is left out, which keeps "not known yet" apart from an empty
    // identity when read back.
    if (accountIdentity) {
        out += "\"account\":";
        JsonWriter::appendQuoted(out, *accountIdentity);
        out += ',';
    }
    out += "\"databaseToken\":";
    JsonWriter::appendQuoted(out, QString::fromLatin1(databaseToken.toBase64()));
    out += ",\"pendingRecordChanges\":[";
    for (const SyncPendingRecordChange &change : pendingRecordChanges) {
        // An opening bracket at the end means no element has been written yet. A bracket inside a
        // name cannot mislead this, since each element ends with a brace or a quote.
        if (out.back() != '[')
            out += ',';
        out += change.kind == SyncPendingRecordChange::Kind::Save ? "{\"kind\":\"save\",\"name\":"
                                                                   : "{\"kind\":\"delete\",\"name\":";
        JsonWriter::appendQuoted(out, change.id.recordName);
        out += ",\"zone\":";
        JsonWriter::appendQuoted(out, change.id.zoneName);
        out += '}';
    }
    out += "],\"pendingZoneSaves\":[";
    for (const QString &zone : pendingZoneSaves) {
        if (out.back() != '[')
            out += ',';
        JsonWriter::appendQuoted(out, zone);
    }
    out += "],\"zoneTokens\":{";
    for (const auto &[zone, token] : zoneTokens) {
        if (out.back() != '{')
            out += ',';
        JsonWriter::appendQuoted(out, zone);
        out += ':';
        JsonWriter::appendQuoted(out, QString::fromLatin1(token.toBase64()));
    }
    out += "}}";
    return out;
}

// All or nothing: a missing or mistyped part gives nullopt rather than a state with some pending
// changes lost. Only "account" may be absent.
std::optional<SyncEngineState> SyncEngineState::fromSerialized(const QByteArray &bytes)
{
    const std::optional<JsonValue> document = JsonValue::parse(bytes, JsonValue::Type::Object);
    if (!document)
        return std::nullopt;
    const JsonValue *databaseToken = document->member(u"databaseToken");
    const JsonValue *zones = document->member(u"zoneTokens");
    const JsonValue *pending = document->member(u"pendingRecordChanges");
    const JsonValue *zoneSaves = document->member(u"pendingZoneSaves");
    if (!databaseToken || !databaseToken->isString() || !zones || !zones->isObject() || !pending
        || !pending->isArray() || !zoneSaves || !zoneSaves->isArray())
        return std::nullopt;

    SyncEngineState state;
    if (const JsonValue *account = document->member(u"account")) {
        if (!account->isString())
            return std::nullopt;
        state.accountIdentity = account->toString();
    }
    state.databaseToken = QByteArray::fromBase64(databaseToken->toString().toLatin1());
    for (const auto &[zone, token] : zones->members()) {
        if (!token.isString())
            return std::nullopt;
        state.zoneTokens[zone] = QByteArray::fromBase64(token.toString().toLatin1());
    }
    std::vector<SyncPendingRecordChange> changes;
    changes.reserve(pending->elements().size());
    for (const JsonValue &value : pending->elements()) {
        const JsonValue *kind = value.member(u"kind");
        const JsonValue *zone = value.member(u"zone");
        const JsonValue *name = value.member(u"name");
        if (!kind || !kind->isString() || (kind->toString() != kSave && kind->toString() != kDelete) || !zone
            || !zone->isString() || !name || !name->isString())
            return std::nullopt;
        changes.push_back({kind->toString() == kSave ? SyncPendingRecordChange::Kind::Save
                                                     : SyncPendingRecordChange::Kind::Delete,
                           {zone->toString(), name->toString()}});
    }
    // Queued through the usual path, which fills the index and hands out new revisions. The saved
    // order is kept, and of repeated entries for one record the last kind wins.
    state.addPendingRecordChanges(changes);
    for (const JsonValue &value : zoneSaves->elements()) {
        if (!value.isString())
            return std::nullopt;
        state.addPendingZoneSave(value.toString());
    }
    return state;
}

} // namespace quillet
