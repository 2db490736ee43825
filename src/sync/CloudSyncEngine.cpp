#include "sync/CloudSyncEngine.h"

#include "model/TabStore.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/files/AppPaths.h"
#include "platform/files/DataFile.h"
#include "platform/json/JsonValue.h"
#include "platform/json/JsonWriter.h"
#include "platform/preferences/UserDefaults.h"
#include "platform/scheduling/Clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace quillet {

namespace {

const QString kVersionKey = QStringLiteral("cloudSyncVersion");

// Far more than the engine writes for the records of one account.
constexpr qint64 kMaximumFileSize = 1'000'000'000;

// The file's bytes, or none when it is missing or cannot be read: a device or a pipe at its
// path would never end, or never be written to.
QByteArray readFile(const QString &path)
{
    DataFile::Contents file = DataFile::read(path, kMaximumFileSize);
    if (file.status == DataFile::Status::Refused)
        qCWarning(lcCloudSync, "cannot read %s: %s", qUtf8Printable(path), qUtf8Printable(file.reason(kMaximumFileSize)));
    return std::move(file.bytes);
}

} // namespace

CloudSyncEngine::CloudSyncEngine(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_paths(dependencies.paths)
    , m_scheduler(dependencies.scheduler)
    , m_clock(dependencies.clock)
    , m_defaults(dependencies.defaults)
    , m_tabs(dependencies.tabs)
    , m_clipboard(dependencies.clipboard)
    , m_backend(dependencies.backend)
    , m_account(dependencies.account)
    , m_worker(dependencies.worker)
    , m_sendDelay(dependencies.sendDelay)
    , m_writer(dependencies.fileQueue)
    , m_metadataSave(dependencies.scheduler, kMetadataSaveDelay)
    , m_deletionsSave(dependencies.scheduler, kMetadataSaveDelay)
{
    const QString folder = m_paths.applicationSupportDirectory();
    AppPaths::ensurePrivateDirectory(folder);
    m_stateURL = QDir(folder).filePath(QStringLiteral("cloud-sync-state.data"));
    m_metadataURL = QDir(folder).filePath(QStringLiteral("cloud-record-metadata.json"));
    m_deletionsURL = QDir(folder).filePath(QStringLiteral("cloud-pending-deletions.json"));
    m_earlierVersionsURL = QDir(folder).filePath(QStringLiteral("cloud-earlier-versions.json"));
    m_recordMetadata = decodeRecordMetadata(readFile(m_metadataURL));
    m_journal = CloudDeletionJournal::decode(readFile(m_deletionsURL));
    m_earlierVersions = CloudEarlierVersions::decode(readFile(m_earlierVersionsURL));
    m_deletionIntakeTimer.setSingleShot(true);
    m_deletionIntakeTimer.setTimerType(Qt::PreciseTimer);
    m_deletionIntakeTimer.setInterval(SyncEngine::kYield);
    connect(&m_deletionIntakeTimer, &QTimer::timeout, this, [this] { takeDeletionSlice(); });
    m_saveIntakeTimer.setSingleShot(true);
    m_saveIntakeTimer.setTimerType(Qt::PreciseTimer);
    m_saveIntakeTimer.setInterval(SyncEngine::kYield);
    connect(&m_saveIntakeTimer, &QTimer::timeout, this, [this] { takeSaveSlice(); });
}

CloudSyncEngine::~CloudSyncEngine()
{
    if (m_pollTimer)
        m_pollTimer->cancel();
    takeAllDeletions();
    if (m_syncEngine) {
        m_syncEngine->stop();
        delete m_syncEngine.data();
    }
    if (m_deletionsSave.isPending())
        writeDeferredDeletions();
    m_writer.flush();
}

void CloudSyncEngine::start()
{
    requireMainThread("CloudSyncEngine::start");
    if (m_syncEngine)
        return;

    const qint64 version = m_defaults.integerForKey(kVersionKey);
    if (version < kSyncVersion) {
        // Said only where there is something to clear: a first launch, or one where sync was
        // never set up, has no state of an earlier version.
        if (!m_recordMetadata.isEmpty() || QFile::exists(m_stateURL))
            qCInfo(lcCloudSync, "Sync version bumped (%lld → %d) – clearing state for full re-sync",
                   static_cast<long long>(version), kSyncVersion);
        m_recordMetadata.clear();
        scheduleRecordMetadataSave();
        m_defaults.setInteger(kVersionKey, kSyncVersion);
    }
    bool fullUpload = false;
    std::optional<SyncEngineState> state;
    if (m_recordMetadata.isEmpty()) {
        m_writer.remove(m_stateURL);
        fullUpload = true;
    } else {
        // The file on disk must be the latest one asked for before it is read.
        m_writer.flush();
        state = SyncEngineState::fromSerialized(readFile(m_stateURL));
    }

    SyncEngine::Configuration configuration{m_backend, m_account, m_worker, m_scheduler, *this, std::move(state)};
    configuration.sendDelay = m_sendDelay;
    m_syncEngine = new SyncEngine(std::move(configuration));
    m_syncEngine->setParent(this);
    connect(m_syncEngine, &SyncEngine::accountChecked, this, [this](bool signedIn) {
        m_status.setSignedIn(signedIn);
        setPolling(signedIn);
    });
    connect(m_syncEngine, &SyncEngine::syncFailed, this, [this](const SyncError &error) {
        m_status.setLastError(error.message.isEmpty() ? QStringLiteral("Error %1").arg(error.code()) : error.message);
    });
    connect(m_syncEngine, &SyncEngine::syncSucceeded, this, [this] { m_status.setLastError(QString()); });

    if (fullUpload) {
        m_syncEngine->addPendingZoneSave(zoneID());
        // Without a state the engine knows no account yet: the re-upload is announced when the
        // account signs in, and where sync is not set up (no account at all) nothing goes up.
        queueEverySave();
    }
    // Deletions made while sync was off, or not sent before the state was lost, go out now:
    // a tab closed here must not come back from the server.
    takeAllDeletions();
    queueDeferredDeletions();
    m_status.setRunning(true);
    m_syncEngine->start();
}

void CloudSyncEngine::setPolling(bool on)
{
    // Without an account there is nothing to ask the server about, and the timer would only wake
    // the application. It starts with the first answer that someone is signed in.
    if (!on) {
        if (m_pollTimer)
            m_pollTimer->cancel();
        m_pollTimer.reset();
    } else if (!m_pollTimer) {
        m_pollTimer = m_scheduler.after(kPollInterval, this, [this] { pollTick(); });
    }
}

void CloudSyncEngine::pollTick()
{
    requireMainThread("CloudSyncEngine::pollTick");
    m_pollTimer.reset();
    if (!m_syncEngine || !m_syncEngine->isSignedIn())
        return;
    m_syncEngine->fetchChanges();
    setPolling(true);
}

void CloudSyncEngine::fetchChanges()
{
    requireMainThread("CloudSyncEngine::fetchChanges");
    if (m_syncEngine)
        m_syncEngine->fetchChanges();
}

void CloudSyncEngine::stop()
{
    requireMainThread("CloudSyncEngine::stop");
    // The saves of a full upload go into the state written now, or the next start would not
    // send them.
    takeAllSaves();
    takeAllDeletions();
    setPolling(false);
    if (m_syncEngine) {
        m_syncEngine->stop();
        // Not deleted at once: the call may come from within one of its own events.
        m_syncEngine->deleteLater();
        m_syncEngine = nullptr;
        // What the server holds now, so that a tab closed while sync is off is journalled only
        // when the server has it, with the tag of the version this device saw; and the texts
        // shared with it, so that a tab edited while sync is off keeps its edit.
        QHash<QString, QString> known;
        QHash<QString, QString> digests;
        for (auto it = m_recordMetadata.constBegin(); it != m_recordMetadata.constEnd(); ++it) {
            if (const auto fields = storedSystemFields(it.key()))
                known.insert(it.key(), fields->second);
            if (const std::optional<QString> digest = sharedContentDigest(it.key()))
                digests.insert(it.key(), *digest);
        }
        m_journal.setKnownRecords(std::move(known));
        m_journal.setKnownContentDigests(std::move(digests));
        writeDeferredDeletions();
    }
    m_recordMetadata.clear();
    m_metadataUnsaved = true;
    saveRecordMetadataNow();
    m_tooLargeTabs.clear();
    m_status.setTabsTooLarge({});
    m_status.setServerCopyMadeAnew(false);
    m_status.setLastError(QString());
    m_status.setRunning(false);
    m_status.setSignedIn(false);
    qCInfo(lcCloudSync, "CloudSyncEngine stopped");
}

void CloudSyncEngine::scheduleRecordMetadataSave()
{
    // A fetch stores the tags of thousands of records: the map is copied when the write falls
    // due, not at each change, which would copy all of it for every record.
    m_metadataUnsaved = true;
    if (m_metadataSave.isPending())
        return;
    m_metadataSave.schedule([this] { writeRecordMetadata(); });
}

void CloudSyncEngine::writeRecordMetadata()
{
    m_metadataUnsaved = false;
    m_writer.write(m_metadataURL, [copy = m_recordMetadata] { return encodeRecordMetadata(copy); });
}

void CloudSyncEngine::saveRecordMetadataNow()
{
    takeAllSaves();
    takeAllDeletions();
    m_metadataSave.cancel();
    AppPaths::ensurePrivateDirectory(m_paths.applicationSupportDirectory());
    // The engine's latest state too: changes queued in this turn of the event loop are not in
    // the file yet, and the application may end before the next turn.
    if (m_syncEngine)
        saveSyncState(std::make_shared<const SyncEngineState::Snapshot>(m_syncEngine->state().snapshot()));
    if (m_deletionsSave.isPending())
        writeDeferredDeletions();
    // A map unchanged since its last write is not written again: after a long fetch that
    // would hold up quitting.
    if (m_metadataUnsaved)
        writeRecordMetadata();
    m_writer.flush();
}

void CloudSyncEngine::saveSyncState(std::shared_ptr<const SyncEngineState::Snapshot> state)
{
    m_writer.write(m_stateURL, [state = std::move(state)] { return state->serialized(); }, [](const QString &error) {
        qCWarning(lcCloudSync, "Failed to save sync state: %s", qPrintable(error));
    });
}

void CloudSyncEngine::resetLocalSyncState()
{
    keepEarlierVersions();
    m_recordMetadata.clear();
    scheduleRecordMetadataSave();
    m_writer.remove(m_stateURL);
    forgetKnownRecords();
    // The engine's tokens go with the file: kept, they would skip every record the server
    // already sent, and the change tags just forgotten would never come back.
    if (m_syncEngine)
        m_syncEngine->resetChangeTokens();
}

void CloudSyncEngine::keepEarlierVersions()
{
    // Should this server come back (a schema renamed back), the version it holds of a tab is then
    // known for what it is: an earlier text of this device's own, not an edit made elsewhere.
    // Only the tabs still here are worth it, and they are few.
    bool changed = false;
    QSet<QString> names;
    for (const TabData &tab : m_tabs.tabs()) {
        if (!tab.isScratchTab())
            continue;
        const QString name = recordName(tab.id);
        names.insert(name);
        const auto fields = storedSystemFields(name);
        const std::optional<QString> tag = fields ? std::optional(fields->second) : m_journal.knownChangeTag(name);
        const std::optional<QString> digest = sharedContentDigest(name);
        if (tag && !tag->isEmpty() && digest)
            changed |= m_earlierVersions.add(name, *tag, *digest);
    }
    changed |= m_earlierVersions.keepOnly(names);
    if (changed)
        m_writer.write(m_earlierVersionsURL, [versions = m_earlierVersions] { return versions.encode(); });
}

void CloudSyncEngine::storeSystemFields(const SyncRecord &record)
{
    const bool known = record.recordType == QLatin1String("ScratchTab") || record.recordType == QLatin1String("ClipboardEntry");
    if (!known || record.id.zoneName != zoneID() || !uuidFromRecordName(record.id.recordName)
        || record.changeTag.size() > kMaxChangeTagLength)
        return;
    QJsonObject fields{{QStringLiteral("recordType"), record.recordType},
                       {QStringLiteral("changeTag"), record.changeTag}};
    // The text of this version is the one this device and the server share from now on: what
    // tells a later concurrent edit on both sides from an edit on one.
    // A version seen before (a fetch bringing back what this device sent) keeps its digest.
    const QJsonObject stored = QJsonDocument::fromJson(m_recordMetadata.value(record.id.recordName)).object();
    const QJsonValue storedDigest = stored.value(QStringLiteral("contentDigest"));
    if (const QString *content = record.string(QStringLiteral("content"));
        content && record.recordType == QLatin1String("ScratchTab") && content->size() <= kMaxTextLength) {
        const bool sameVersion = !record.changeTag.isEmpty() && stored.value(QStringLiteral("changeTag")).toString() == record.changeTag;
        fields.insert(QStringLiteral("contentDigest"), sameVersion && storedDigest.isString() ? storedDigest.toString() : contentDigest(*content));
    }
    m_recordMetadata.insert(record.id.recordName, QJsonDocument(fields).toJson(QJsonDocument::Compact));
    scheduleRecordMetadataSave();
}

std::optional<QString> CloudSyncEngine::sharedContentDigest(const QString &recordName) const
{
    const auto stored = m_recordMetadata.constFind(recordName);
    // Until the first fetch after sync was switched on again, the version shared when it was
    // switched off.
    if (stored == m_recordMetadata.constEnd())
        return m_journal.knownContentDigest(recordName);
    const QJsonValue digest = QJsonDocument::fromJson(*stored).object().value(QStringLiteral("contentDigest"));
    return digest.isString() ? std::optional(digest.toString()) : std::nullopt;
}

QString CloudSyncEngine::contentDigest(const QString &content)
{
    // A fingerprint to tell texts apart, computed for every tab the server returns, so a fast
    // one: a forged collision could at most save a conflict copy, and whoever can write the
    // records can change the texts anyway.
    const QByteArrayView bytes(reinterpret_cast<const char *>(content.utf16()), content.size() * qsizetype(sizeof(char16_t)));
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
}

void CloudSyncEngine::forgetSystemFields(const QString &recordName)
{
    m_recordMetadata.remove(recordName);
    scheduleRecordMetadataSave();
}

void CloudSyncEngine::queueDeferredDeletions()
{
    if (!m_syncEngine || m_journal.isEmpty())
        return;
    std::vector<SyncPendingRecordChange> changes;
    for (const CloudDeletionJournal::Deletion &deletion : m_journal.deletions())
        changes.push_back({SyncPendingRecordChange::Kind::Delete, {zoneID(), deletion.name}});
    m_syncEngine->addPendingRecordChanges(changes);
}

void CloudSyncEngine::forgetKnownRecords()
{
    if (m_journal.knownRecords().isEmpty())
        return;
    m_journal.setKnownRecords({});
    m_journal.setKnownContentDigests({});
    saveDeferredDeletions();
}

void CloudSyncEngine::saveDeferredDeletions()
{
    // Trimming a long clipboard history deletes thousands of entries in one go: one timer and
    // one write for the burst, which writes the journal as it is then.
    if (!m_deletionsSave.isPending())
        m_deletionsSave.schedule([this] { writeDeferredDeletions(); });
}

void CloudSyncEngine::writeDeferredDeletions()
{
    m_deletionsSave.cancel();
    m_writer.write(m_deletionsURL, [journal = m_journal] { return journal.encode(); });
}

void CloudSyncEngine::syncSucceeded()
{
    const Timestamp now = m_clock.now();
    m_tabs.setLastICloudSync(now);
    m_status.setLastSync(now);
}

void CloudSyncEngine::flushFiles()
{
    m_writer.flush();
}

QByteArray CloudSyncEngine::encodeRecordMetadata(const QHash<QString, QByteArray> &metadata)
{
    // Written member by member: a document object sorts its members at each insertion, which
    // takes minutes for the records of a long clipboard history.
    JsonWriter writer;
    writer.beginObject();
    for (auto it = metadata.begin(); it != metadata.end(); ++it) {
        writer.key(it.key());
        writer.string(QString::fromLatin1(it.value().toBase64()));
    }
    writer.endObject();
    return writer.take();
}

QHash<QString, QByteArray> CloudSyncEngine::decodeRecordMetadata(const QByteArray &bytes)
{
    QHash<QString, QByteArray> metadata;
    const std::optional<JsonValue> document = JsonValue::parse(bytes, JsonValue::Type::Object);
    if (!document)
        return metadata;
    metadata.reserve(qsizetype(document->members().size()));
    for (const auto &[key, value] : document->members()) {
        if (!value.isString())
            return {};
        auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return {};
        metadata.insert(key, *decoded);
    }
    return metadata;
}

std::optional<QUuid> CloudSyncEngine::uuidFromRecordName(const QString &name)
{
    static constexpr qsizetype kUuidLength = 36;
    if (name.size() != kUuidLength)
        return std::nullopt;
    const QUuid id = QUuid::fromString(name);
    if (id.isNull() || recordName(id) != name)
        return std::nullopt;
    return id;
}

QString CloudSyncEngine::recordName(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace quillet
