/*
 * Gives the whole process one login item: the override while one is set, otherwise an autostart
 * entry built on first need.
 */
#include "platform/session/LoginItem.h"

#include "platform/files/AppPaths.h"
#include "platform/session/AutostartLoginItem.h"

#include <QCoreApplication>

namespace quillet {

namespace {
LoginItem *g_standardOverride = nullptr;
}

LoginItem &LoginItem::standard()
{
    if (g_standardOverride)
        return *g_standardOverride;
    static AutostartLoginItem item(AppPaths::standard().autostartDirectory(),
                                   QCoreApplication::applicationFilePath());
    return item;
}

void LoginItem::setStandard(LoginItem *item)
{
    // Not owned: the object must outlive its use here, and null brings the autostart entry back.
    g_standardOverride = item;
}

} // namespace quillet
