#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace quillet {

// One row of a tab's context menu, as the kit's delegate supplies it
// (KitDelegate::contextMenuItems). Every row gets a new random identifier.
class KitTabMenuItem
{
public:
    enum class Kind {
        Action,      // a command the user can choose
        Separator,   // a line between groups of rows
        Information, // read-only text, shown but never chosen
    };

    // A command row. With a check state the row shows a check mark column, ticked when true.
    static KitTabMenuItem action(const QString &title, const QString &icon, bool isEnabled,
                                 std::optional<bool> checkState, std::function<void()> action);
    static KitTabMenuItem separator();
    static KitTabMenuItem information(const QString &title, const QString &icon = {});

    QUuid identifier() const { return m_identifier; }
    Kind kind() const { return m_kind; }
    QString title() const { return m_title; }
    // An icon name, resolved like tab icons; empty for none.
    QString icon() const { return m_icon; }
    bool isEnabled() const { return m_isEnabled; }
    std::optional<bool> checkState() const { return m_checkState; }
    // Runs the action of an enabled command row; every other row does nothing.
    void trigger() const;

private:
    KitTabMenuItem(Kind kind, const QString &title, const QString &icon, bool isEnabled,
                   std::optional<bool> checkState, std::function<void()> action);

    QUuid m_identifier;
    Kind m_kind;
    QString m_title;
    QString m_icon;
    bool m_isEnabled;
    std::optional<bool> m_checkState;
    std::function<void()> m_action;
};

} // namespace quillet
