/*
 * Holds, for each record name, a short list of change tag and digest pairs, and converts the lists
 * to JSON and back. CloudSyncEngine decodes them when it is constructed; when it resets its local
 * state it adds the pairs of the current scratch tabs, calls keepOnly with their names, and
 * encodes a copy if either changed something. Decoding goes through add, so a loaded list meets
 * the same duplicate check and cap as a live one.
 */
#include "sync/CloudEarlierVersions.h"

#include "sync/CloudSyncEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillet {

namespace {

// A digest of a tab's text is a short hash; anything longer is not one.
constexpr qsizetype kMaxDigestLength = 64;

} // namespace

bool CloudEarlierVersions::add(const QString &name, const QString &changeTag, const QString &contentDigest)
{
    QList<Version> &versions = m_versions[name];
    const Version version{changeTag, contentDigest};
    // A repeated pair keeps its old place, so adding it again does not make it the newest.
    if (versions.contains(version))
        return false;
    versions.append(version);
    // The oldest stand at the front: with 8 held, a ninth makes the size 9, and 9 - 8 = 1 is
    // removed.
    if (versions.size() > kMaxPerRecord)
        versions.remove(0, versions.size() - kMaxPerRecord);
    return true;
}

bool CloudEarlierVersions::contains(const QString &name, const QString &changeTag, const QString &contentDigest) const
{
    const auto found = m_versions.constFind(name);
    return found != m_versions.constEnd() && found->contains(Version{changeTag, contentDigest});
}

bool CloudEarlierVersions::keepOnly(const QSet<QString> &names)
{
    bool removed = false;
    for (auto it = m_versions.begin(); it != m_versions.end();) {
        if (names.contains(it.key())) {
            ++it;
        } else {
            it = m_versions.erase(it);
            removed = true;
        }
    }
    return removed;
}

QByteArray CloudEarlierVersions::encode() const
{
    QJsonObject records;
    for (auto it = m_versions.constBegin(); it != m_versions.constEnd(); ++it) {
        QJsonArray versions;
        for (const Version &version : it.value())
            versions.append(QJsonArray{version.changeTag, version.contentDigest});
        records.insert(it.key(), versions);
    }
    return QJsonDocument(records).toJson(QJsonDocument::Compact);
}

CloudEarlierVersions CloudEarlierVersions::decode(const QByteArray &bytes)
{
    CloudEarlierVersions decoded;
    // Bytes that do not parse, or whose root is not an object, give an empty object, so the loop
    // never runs.
    const QJsonObject records = QJsonDocument::fromJson(bytes).object();
    for (auto record = records.constBegin(); record != records.constEnd(); ++record) {
        if (!CloudSyncEngine::uuidFromRecordName(record.key()))
            continue;
        for (const QJsonValue &value : record.value().toArray()) {
            const QJsonArray pair = value.toArray();
            // A malformed pair costs only itself; the record's other pairs still load.
            if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString())
                continue;
            const QString tag = pair.at(0).toString();
            const QString digest = pair.at(1).toString();
            if (!tag.isEmpty() && tag.size() <= CloudSyncEngine::kMaxChangeTagLength && !digest.isEmpty()
                && digest.size() <= kMaxDigestLength)
                decoded.add(record.key(), tag, digest);
        }
    }
    return decoded;
}

} // namespace quillet
