#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace quillet {

// The deletions made on this device that the server has not confirmed yet, each with the change
// tag of the version this device last saw, so that the server deletes only that version. Beside
// them, the change tags of the records the server held when sync was last switched off: a tab
// closed while sync is off is journalled only when the server has it. For tabs also the digest
// of the text this device and the server then shared: a tab edited while sync was off is told
// from one left alone when its deletion comes from elsewhere.
//
// Every operation is a hash look-up or a step in an ordered map: trimming a long clipboard
// history journals thousands of names in one go. Past kMaxDeletions the oldest deletions are
// dropped; such a record may then come back from the server, nothing is lost.
class CloudDeletionJournal
{
public:
    static constexpr qsizetype kMaxDeletions = 10'000;

    struct Deletion
    {
        QString name;
        QString changeTag;

        bool operator==(const Deletion &) const = default;
    };

    // Journals the deletion unless the name is journalled already; answers whether it was added.
    bool add(const QString &name, const QString &changeTag);
    // Answers whether the name was journalled.
    bool remove(const QString &name);
    std::optional<QString> changeTag(const QString &name) const;
    bool isEmpty() const { return m_deletions.isEmpty(); }
    qsizetype size() const { return m_deletions.size(); }
    // Oldest first.
    std::vector<Deletion> deletions() const;

    // The records the server held when sync stopped, by record name, with their change tags.
    void setKnownRecords(QHash<QString, QString> tags) { m_known = std::move(tags); }
    const QHash<QString, QString> &knownRecords() const { return m_known; }
    std::optional<QString> knownChangeTag(const QString &name) const;
    // The digests of the tab texts of those records, by record name.
    void setKnownContentDigests(QHash<QString, QString> digests) { m_knownDigests = std::move(digests); }
    std::optional<QString> knownContentDigest(const QString &name) const;

    // The file's coding. A file of an older version (a JSON array of record names) reads as
    // deletions without tags; anything else that is not a journal reads as an empty one. Only
    // record names come out, each once.
    QByteArray encode() const;
    static CloudDeletionJournal decode(const QByteArray &bytes);

    bool operator==(const CloudDeletionJournal &other) const
    {
        return deletions() == other.deletions() && m_known == other.m_known && m_knownDigests == other.m_knownDigests;
    }

private:
    struct Entry
    {
        QString changeTag;
        quint64 order = 0;
    };

    QHash<QString, Entry> m_deletions;
    std::map<quint64, QString> m_order;
    quint64 m_nextOrder = 1;
    QHash<QString, QString> m_known;
    QHash<QString, QString> m_knownDigests;
};

} // namespace quillet
