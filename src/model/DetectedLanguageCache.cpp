#include "model/DetectedLanguageCache.h"

#include "model/TabData.h"
#include "platform/core/Log.h"
#include "platform/core/UnicodeText.h"
#include "platform/files/AppPaths.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/DataFile.h"
#include "platform/scheduling/SerialQueue.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace quillet {

namespace {

constexpr int kFingerprintLength = 32; // SHA-256
const QString kRevisionKey = QStringLiteral("revision");
const QString kTabsKey = QStringLiteral("tabs");
const QString kFingerprintKey = QStringLiteral("fingerprint");
const QString kLanguageKey = QStringLiteral("language");
const QString kConfidenceKey = QStringLiteral("confidence");

// An answer the detector can give: a language it knows, and no confidence only for plain text.
// The engine's relevance, which a long text takes into the hundreds, has no upper bound.
bool isDetectorAnswer(const LanguageDetection::Result &answer)
{
    return LanguageDetection::extensionForLanguage(answer.language).has_value() && answer.confidence >= 0
           && (answer.confidence > 0 || answer.language == QLatin1String("plain"));
}

} // namespace

DetectedLanguageCache::DetectedLanguageCache(QString path, QByteArray detectorRevision, Scheduler &scheduler,
                                             SerialQueue *queue)
    : m_path(std::move(path))
    , m_revision(std::move(detectorRevision))
    , m_queue(queue)
    , m_write(scheduler, kWriteDelay)
    , m_writes(std::make_shared<Writes>())
{
    if (!m_revision.isEmpty() && !m_path.isEmpty())
        read();
}

DetectedLanguageCache::~DetectedLanguageCache()
{
    writeNow();
}

QString DetectedLanguageCache::examinedText(const TabText &text)
{
    constexpr int count = LanguageDetection::kExaminedCharacters;
    // Never more characters than code units, and rarely twice as many units: the window grows
    // only for text made of long clusters.
    for (qsizetype window = 2 * qsizetype(count);; window *= 2) {
        const QString start = text.mid(0, window);
        const QStringView examined = UnicodeText::leftGraphemes(start, count);
        // A cluster that reaches the window's end may go on past it.
        if (examined.size() < start.size() || start.size() == text.size())
            return examined.toString();
    }
}

QByteArray DetectedLanguageCache::fingerprint(const TabData &tab) const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each part with its length first, so that no two different tabs run together the same.
    const auto add = [&hash](QByteArrayView bytes) {
        const quint64 size = quint64(bytes.size());
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
        hash.addData(bytes);
    };
    const auto addText = [&add](QStringView text) {
        add(QByteArrayView(reinterpret_cast<const char *>(text.utf16()), text.size() * qsizetype(sizeof(char16_t))));
    };
    add(m_revision);
    addText(tab.name);
    add(tab.fileURL ? QByteArray("file:") + tab.fileURL->toEncoded() : QByteArray());
    addText(examinedText(tab.content));
    return hash.result();
}

std::optional<LanguageDetection::Result> DetectedLanguageCache::answer(const TabData &tab) const
{
    const auto found = m_entries.constFind(tab.id);
    if (found == m_entries.cend() || found->fingerprint != fingerprint(tab))
        return std::nullopt;
    return found->answer;
}

void DetectedLanguageCache::remember(const TabData &tab, const LanguageDetection::Result &answer)
{
    if (m_revision.isEmpty() || !isDetectorAnswer(answer))
        return;
    Entry entry{fingerprint(tab), answer};
    const auto found = m_entries.find(tab.id);
    if (found != m_entries.end()) {
        if (found->fingerprint == entry.fingerprint && found->answer == entry.answer)
            return;
        *found = std::move(entry);
    } else {
        if (m_entries.size() >= kMaxTabs)
            return;
        m_entries.insert(tab.id, std::move(entry));
    }
    scheduleWrite();
}

void DetectedLanguageCache::forget(const QUuid &id)
{
    if (m_entries.remove(id))
        scheduleWrite();
}

void DetectedLanguageCache::retainOnly(const QSet<QUuid> &ids)
{
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&ids](const auto &entry) { return !ids.contains(entry.key()); });
    if (m_entries.size() != before)
        scheduleWrite();
}

void DetectedLanguageCache::read()
{
    const DataFile::Contents file = DataFile::read(m_path, kMaxFileSize);
    if (file.status == DataFile::Status::Missing)
        return;
    if (file.status == DataFile::Status::Refused) {
        // Not written here, and perhaps not the user's to lose: left as it is, and the answers
        // are kept for this run only.
        qCInfo(lcDiagnostics, "[TabStore] the detected languages are neither read nor written: %s",
               qUtf8Printable(file.reason(kMaxFileSize)));
        m_path.clear();
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.bytes);
    const QJsonObject root = document.object();
    const auto ignore = [this](const char *why) {
        qCInfo(lcDiagnostics, "[TabStore] the detected languages are not taken from the cache: %s", why);
        m_entries.clear();
    };
    if (!document.isObject())
        return ignore("the file is damaged");
    if (root.value(kRevisionKey).toString() != QString::fromLatin1(m_revision.toBase64()))
        return ignore("another detector wrote it");
    const QJsonObject tabs = root.value(kTabsKey).toObject();
    if (!root.value(kTabsKey).isObject() || tabs.size() > kMaxTabs)
        return ignore("the file is damaged");
    for (auto it = tabs.begin(); it != tabs.end(); ++it) {
        const QUuid id = QUuid::fromString(it.key());
        const QJsonObject value = it.value().toObject();
        const auto fingerprint = QByteArray::fromBase64Encoding(value.value(kFingerprintKey).toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
        const QJsonValue confidence = value.value(kConfidenceKey);
        const LanguageDetection::Result answer{value.value(kLanguageKey).toString(), confidence.toInt(-1)};
        if (id.isNull() || !fingerprint || fingerprint.decoded.size() != kFingerprintLength || !confidence.isDouble()
            || confidence.toDouble() != double(answer.confidence) || !isDetectorAnswer(answer))
            return ignore("the file is damaged");
        m_entries.insert(id, {fingerprint.decoded, answer});
    }
}

QByteArray DetectedLanguageCache::encode() const
{
    QJsonObject tabs;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        tabs.insert(it.key().toString(QUuid::WithoutBraces).toUpper(),
                    QJsonObject{{kFingerprintKey, QString::fromLatin1(it->fingerprint.toBase64())},
                                {kLanguageKey, it->answer.language},
                                {kConfidenceKey, it->answer.confidence}});
    }
    return QJsonDocument(QJsonObject{{kRevisionKey, QString::fromLatin1(m_revision.toBase64())}, {kTabsKey, tabs}})
        .toJson(QJsonDocument::Compact);
}

// Writes land in the order they were asked for: one asked for earlier and still waiting on the
// queue is dropped once a later one is written.
struct DetectedLanguageCache::Writes
{
    QMutex mutex;
    quint64 written = 0;

    void write(const QString &path, quint64 generation, const QByteArray &bytes)
    {
        QMutexLocker lock(&mutex);
        if (generation < written)
            return;
        written = generation;
        QString error;
        if (!AppPaths::ensurePrivateDirectory(QFileInfo(path).absolutePath())
            || !AtomicFile::write(path, bytes, AtomicFile::Mode::Private, &error))
            qCWarning(lcDiagnostics, "[TabStore] cannot write the detected languages: %s", qUtf8Printable(error));
    }
};

void DetectedLanguageCache::scheduleWrite()
{
    if (m_path.isEmpty())
        return;
    m_write.schedule([this] {
        const auto write = [writes = m_writes, path = m_path, generation = ++m_generation, bytes = encode()] {
            writes->write(path, generation, bytes);
        };
        if (m_queue)
            m_queue->async(write);
        else
            write();
    });
}

void DetectedLanguageCache::writeNow()
{
    if (!m_write.isPending())
        return;
    m_write.cancel();
    // Here rather than on the queue, which may be held up: as when quitting, the write has
    // landed when this returns.
    m_writes->write(m_path, ++m_generation, encode());
}

} // namespace quillet
