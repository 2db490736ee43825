/*
 * Builds the rows of a tab's menu as plain values. The three factories go through one constructor,
 * which draws the identifier, so copies of a row share its identifier while two rows built alike
 * differ.
 */
#include "platform/kit/KitTabMenuItem.h"

#include <utility>

namespace quillet {

KitTabMenuItem::KitTabMenuItem(Kind kind, const QString &title, const QString &icon, bool isEnabled,
                               std::optional<bool> checkState, std::function<void()> action)
    : m_identifier(QUuid::createUuid())
    , m_kind(kind)
    , m_title(title)
    , m_icon(icon)
    , m_isEnabled(isEnabled)
    , m_checkState(checkState)
    , m_action(std::move(action))
{
}

KitTabMenuItem KitTabMenuItem::action(const QString &title, const QString &icon, bool isEnabled,
                                      std::optional<bool> checkState, std::function<void()> action)
{
    return KitTabMenuItem(Kind::Action, title, icon, isEnabled, checkState, std::move(action));
}

KitTabMenuItem KitTabMenuItem::separator()
{
    // Separators and information rows are stored as disabled and without a callback, so
    // isEnabled() is false for them.
    return KitTabMenuItem(Kind::Separator, {}, {}, false, std::nullopt, {});
}

KitTabMenuItem KitTabMenuItem::information(const QString &title, const QString &icon)
{
    return KitTabMenuItem(Kind::Information, title, icon, false, std::nullopt, {});
}

void KitTabMenuItem::trigger() const
{
    // The last test covers a command row made without a callback, since calling an empty
    // std::function throws.
    if (m_kind == Kind::Action && m_isEnabled && m_action)
        m_action();
}

} // namespace quillet
