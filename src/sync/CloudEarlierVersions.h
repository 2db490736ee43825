#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace quillet {

// The versions of scratch tabs that this device was in step with on a server it has since left
// (the role's schema renamed away and made anew, an older copy put back, another account): the
// change tag that server gave each and the digest of its text. Should that server come back (the
// old schema renamed back), the version it holds of a tab, with that very tag and text, is an
// earlier text of this device's own that nobody changed there since, not an edit made elsewhere.
class CloudEarlierVersions final
{
public:
    // A server is left rarely; of the versions of one record only the latest so many are kept.
    static constexpr qsizetype kMaxPerRecord = 8;

    // Answers whether the version was not kept yet.
    bool add(const QString &name, const QString &changeTag, const QString &contentDigest);
    bool contains(const QString &name, const QString &changeTag, const QString &contentDigest) const;
    // Forgets the records of other names; answers whether any went.
    bool keepOnly(const QSet<QString> &names);
    bool isEmpty() const { return m_versions.isEmpty(); }

    // The file's coding. Anything that is not such a file reads as none; only record names,
    // change tags and digests within their limits come out.
    QByteArray encode() const;
    static CloudEarlierVersions decode(const QByteArray &bytes);

    bool operator==(const CloudEarlierVersions &) const = default;

private:
    struct Version
    {
        QString changeTag;
        QString contentDigest;

        bool operator==(const Version &) const = default;
    };

    // Oldest first.
    QHash<QString, QList<Version>> m_versions;
};

} // namespace quillet
