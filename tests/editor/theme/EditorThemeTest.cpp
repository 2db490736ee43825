/*
 * Checks the fixed colours of the two themes and how a setting and the desktop's preference
 * together select one of them. The desktop is played by a fake, passed to resolve directly or
 * installed as the standard one.
 */
#include "editor/theme/EditorTheme.h"
#include "platform/portal/SystemAppearance.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

class FakeAppearance final : public SystemAppearance
{
public:
    explicit FakeAppearance(bool dark) : m_dark(dark) {}
    bool prefersDark() const override { return m_dark; }

private:
    bool m_dark;
};

} // namespace

TEST(EditorTheme, HasTheTwoThemesColours)
{
    EXPECT_TRUE(EditorTheme::dark().isDark);
    EXPECT_EQ(EditorTheme::dark().background, QColor(37, 37, 44));
    EXPECT_EQ(EditorTheme::dark().foreground, QColor(212, 212, 212));
    EXPECT_FALSE(EditorTheme::light().isDark);
    EXPECT_EQ(EditorTheme::light().background, QColor(Qt::white));
    EXPECT_EQ(EditorTheme::light().foreground, QColor(64, 62, 65));
}

TEST(EditorTheme, ResolvesTheAppearanceSetting)
{
    const FakeAppearance darkDesktop(true);
    const FakeAppearance lightDesktop(false);
    // Each fixed setting is paired with the opposite desktop, so the desktop cannot give the right
    // answer by chance. Only the exact lower-case names are fixed: "Dark" on a light desktop gives
    // light, and an empty setting follows the desktop.
    const std::tuple<const char *, const SystemAppearance *, bool> cases[] = {
        {"light", &darkDesktop, false}, {"dark", &lightDesktop, true},  {"system", &darkDesktop, true},
        {"system", &lightDesktop, false}, {"", &darkDesktop, true},     {"Dark", &lightDesktop, false},
        {"Light", &darkDesktop, true},
    };
    for (const auto &[setting, desktop, dark] : cases) {
        const EditorTheme &theme = EditorTheme::resolve(QString::fromUtf8(setting), *desktop);
        // Compares addresses: resolve must return one of the two shared themes, not an equal copy.
        EXPECT_EQ(&theme, dark ? &EditorTheme::dark() : &EditorTheme::light()) << setting;
    }
}

TEST(EditorTheme, FollowsTheStandardSystemAppearance)
{
    FakeAppearance darkDesktop(true);
    SystemAppearance::setStandard(&darkDesktop);
    EXPECT_TRUE(EditorTheme::resolve(QStringLiteral("system")).isDark);
    // The fake is a local object, so it is unregistered before it goes out of scope.
    SystemAppearance::setStandard(nullptr);
}

TEST(EditorTheme, AccentColoursFollowDarkness)
{
    EXPECT_EQ(EditorTheme::listMarkerColor(true), QColor(255, 97, 136));
    EXPECT_EQ(EditorTheme::listMarkerColor(false), QColor(211, 40, 78));
    EXPECT_EQ(EditorTheme::checkboxColor(true), QColor(171, 157, 242));
    EXPECT_EQ(EditorTheme::checkboxColor(false), QColor(124, 107, 183));
    EXPECT_EQ(EditorTheme::linkColor(true), QColor(120, 185, 242));
    EXPECT_EQ(EditorTheme::linkColor(false), QColor(9, 105, 178));
}
