/*
 * Keeps deletions by record name with their change tags, and stores them as JSON beside the known
 * tags and digests. Each deletion sits in two indexes, m_deletions by name and m_order by a rising
 * number, which add and remove must change together. The order serves to drop the oldest entry at
 * the limit and to write the list oldest first. Decoding passes stored deletions through add
 * again, so the limit and the rule of one entry per name hold for loaded data too.
 */
#include "sync/CloudDeletionJournal.h"

#include "sync/CloudSyncEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillet {

namespace {

// A change tag is the server's text; one longer than this is not one of its tags.
constexpr qsizetype kMaxChangeTagLength = CloudSyncEngine::kMaxChangeTagLength;

// A digest of a tab's text is a short hash; anything longer is not one.
constexpr qsizetype kMaxDigestLength = 64;

bool isRecordName(const QString &name)
{
    return CloudSyncEngine::uuidFromRecordName(name).has_value();
}

std::optional<QString> valueOf(const QHash<QString, QString> &texts, const QString &name)
{
    const auto found = texts.constFind(name);
    if (found == texts.constEnd())
        return std::nullopt;
    return *found;
}

QJsonObject textsObject(const QHash<QString, QString> &texts)
{
    QJsonObject object;
    for (auto it = texts.begin(); it != texts.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// The members of the object whose names are record names and whose values are texts within the
// limit; the others are left out.
QHash<QString, QString> recordNamesToTexts(const QJsonObject &object, qsizetype limit)
{
    QHash<QString, QString> texts;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (isRecordName(it.key()) && it.value().isString() && it.value().toString().size() <= limit)
            texts.insert(it.key(), it.value().toString());
    }
    return texts;
}

} // namespace

bool CloudDeletionJournal::add(const QString &name, const QString &changeTag)
{
    // A name already listed keeps its first tag and its place in the order; to replace the tag,
    // remove the name first.
    if (m_deletions.contains(name))
        return false;
    const quint64 order = m_nextOrder++;
    m_deletions.insert(name, {changeTag, order});
    m_order.emplace(order, name);
    while (m_deletions.size() > kMaxDeletions) {
        const auto oldest = m_order.begin();
        // The name is read from the m_order entry, so the hash entry has to go before that one is
        // erased.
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
    // The order number lives in the hash entry, so it is used before that entry is erased.
    m_order.erase(found->order);
    m_deletions.erase(found);
    return true;
}

std::optional<QString> CloudDeletionJournal::changeTag(const QString &name) const
{
    const auto found = m_deletions.constFind(name);
    // No value means that the name is not listed, while an empty text means that it is listed
    // without a tag.
    if (found == m_deletions.constEnd())
        return std::nullopt;
    return found->changeTag;
}

std::vector<CloudDeletionJournal::Deletion> CloudDeletionJournal::deletions() const
{
    std::vector<Deletion> result;
    result.reserve(m_order.size());
    // Walking m_order gives the oldest first, which the hash alone could not.
    for (const auto &[order, name] : m_order)
        result.push_back({name, m_deletions.value(name).changeTag});
    return result;
}

std::optional<QString> CloudDeletionJournal::knownChangeTag(const QString &name) const
{
    return valueOf(m_known, name);
}

std::optional<QString> CloudDeletionJournal::knownContentDigest(const QString &name) const
{
    return valueOf(m_knownDigests, name);
}

QByteArray CloudDeletionJournal::encode() const
{
    QJsonArray deleted;
    // The order numbers are not written; the position in the array stands for them. Entries
    // numbered 4 and 9 are numbered afresh on loading and stay in that order.
    for (const Deletion &deletion : deletions())
        deleted.append(QJsonArray{deletion.name, deletion.changeTag});
    // The digests apart from the tags, so that an older version reads the tags as before.
    return QJsonDocument(QJsonObject{{QStringLiteral("deletions"), deleted},
                                     {QStringLiteral("known"), textsObject(m_known)},
                                     {QStringLiteral("knownDigests"), textsObject(m_knownDigests)}})
        .toJson(QJsonDocument::Compact);
}

CloudDeletionJournal CloudDeletionJournal::decode(const QByteArray &bytes)
{
    CloudDeletionJournal journal;
    // Bytes that are not valid JSON give an empty document, which passes through the object path
    // below and ends as an empty journal.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isArray()) {
        for (const QJsonValue &value : document.array()) {
            // An array at the top level lists names alone, so its entries get an empty tag, and
            // the known tags and digests stay empty.
            if (isRecordName(value.toString()))
                journal.add(value.toString(), QString());
        }
        return journal;
    }
    for (const QJsonValue &value : document.object().value(QStringLiteral("deletions")).toArray()) {
        const QJsonArray pair = value.toArray();
        const QString name = pair.at(0).toString();
        const QString tag = pair.at(1).toString();
        // Reading a missing element above gives an empty text rather than an error, so the shape
        // can be checked here in one place. A bad entry is skipped and the rest still load.
        if (pair.size() == 2 && pair.at(1).isString() && isRecordName(name) && tag.size() <= kMaxChangeTagLength)
            journal.add(name, tag);
    }
    journal.m_known = recordNamesToTexts(document.object().value(QStringLiteral("known")).toObject(), kMaxChangeTagLength);
    // The limit is inclusive: a digest of 64 characters is kept and one of 65 is left out, without
    // affecting its neighbours.
    journal.m_knownDigests = recordNamesToTexts(document.object().value(QStringLiteral("knownDigests")).toObject(),
                                                kMaxDigestLength);
    return journal;
}

} // namespace quillet
