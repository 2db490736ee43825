#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace quillet {

// An identifier of the split-pane kit: a UUID wrapped in a type of its own per kind of thing,
// so a tab id cannot be passed where a pane id is expected. Hashable (QHash, QSet), ordered,
// and carried in a QVariant (QAction::setData) as it is.
template<typename Tag>
class KitIdentifier
{
public:
    // The null identifier, which no tab, pane or split has.
    KitIdentifier() = default;
    explicit KitIdentifier(const QUuid &uuid)
        : m_uuid(uuid)
    {
    }

    static KitIdentifier create() { return KitIdentifier(QUuid::createUuid()); }

    // Reads the text that toString() writes (braces and lower case are accepted too).
    // None for text that holds no UUID.
    static std::optional<KitIdentifier> fromString(QStringView text)
    {
        const QUuid uuid = QUuid::fromString(text);
        if (uuid.isNull())
            return std::nullopt;
        return KitIdentifier(uuid);
    }

    QUuid uuid() const { return m_uuid; }
    bool isNull() const { return m_uuid.isNull(); }
    // The id text: the UUID in upper case without braces.
    QString toString() const { return m_uuid.toString(QUuid::WithoutBraces).toUpper(); }

    friend bool operator==(const KitIdentifier &a, const KitIdentifier &b) { return a.m_uuid == b.m_uuid; }
    friend bool operator!=(const KitIdentifier &a, const KitIdentifier &b) { return a.m_uuid != b.m_uuid; }
    friend bool operator<(const KitIdentifier &a, const KitIdentifier &b) { return a.m_uuid < b.m_uuid; }
    friend size_t qHash(const KitIdentifier &id, size_t seed = 0) noexcept { return qHash(id.m_uuid, seed); }

private:
    QUuid m_uuid;
};

struct KitTabTag;
struct KitPaneTag;
struct KitSplitTag;

// A tab of the kit.
using KitTabID = KitIdentifier<KitTabTag>;
// A pane: one tab bar with the content of its selected tab.
using KitPaneID = KitIdentifier<KitPaneTag>;
// A split between two sides, each a pane or another split.
using KitSplitID = KitIdentifier<KitSplitTag>;

} // namespace quillet

Q_DECLARE_METATYPE(quillet::KitTabID)
Q_DECLARE_METATYPE(quillet::KitPaneID)
Q_DECLARE_METATYPE(quillet::KitSplitID)
