/*
 * Holds the two built-in editor themes, each built on first use and handed out by reference for
 * the rest of the run, and picks one by the appearance setting or the desktop's preference. The
 * accent colours depend only on the darkness passed in.
 */
#include "editor/theme/EditorTheme.h"

#include "platform/portal/SystemAppearance.h"

namespace quillet {

const EditorTheme &EditorTheme::dark()
{
    static const EditorTheme theme{true, QColor(37, 37, 44), QColor(212, 212, 212)};
    return theme;
}

const EditorTheme &EditorTheme::light()
{
    static const EditorTheme theme{false, QColor(255, 255, 255), QColor(64, 62, 65)};
    return theme;
}

const EditorTheme &EditorTheme::resolve(const QString &appearanceOverride)
{
    return resolve(appearanceOverride, SystemAppearance::standard());
}

const EditorTheme &EditorTheme::resolve(const QString &appearanceOverride, const SystemAppearance &system)
{
    // The match is exact and case-sensitive: "Dark" is not "dark" and follows the desktop.
    if (appearanceOverride == u"light")
        return light();
    if (appearanceOverride == u"dark")
        return dark();
    return system.prefersDark() ? dark() : light();
}

QColor EditorTheme::listMarkerColor(bool isDark)
{
    return isDark ? QColor(255, 97, 136) : QColor(211, 40, 78);
}

QColor EditorTheme::checkboxColor(bool isDark)
{
    return isDark ? QColor(171, 157, 242) : QColor(124, 107, 183);
}

QColor EditorTheme::linkColor(bool isDark)
{
    return isDark ? QColor(120, 185, 242) : QColor(9, 105, 178);
}

QColor EditorTheme::spellingColor(bool isDark)
{
    return isDark ? QColor(255, 92, 92) : QColor(214, 32, 32);
}

} // namespace quillet
