/*
 * Builds the Appearance page once, in the constructor, by adding rows to a SettingsForm from top
 * to bottom. Each picker or number row reads and writes its setting through that form, which shows
 * the stored values again whenever the store changes, so the page keeps no values itself.
 */
#include "settings/AppearanceSettingsView.h"

#include "model/SettingsStore.h"
#include "model/SyntaxThemeDefinition.h"
#include "platform/core/Strings.h"
#include "settings/SettingsForm.h"


namespace quillet {

AppearanceSettingsView::AppearanceSettingsView(SettingsStore &settings, QWidget *parent)
    : QWidget(parent)
    , m_form(new SettingsForm(settings, this))
{
    m_form->placeAtTopOf(*this);
    SettingsForm &form = *m_form;

    form.addSection(Strings::text("settings.appearance.theme"));
    form.addPicker(Setting::appearanceOverride, Strings::text("settings.appearance.appearance"),
                   {{QStringLiteral("system"), Strings::text("settings.appearance.system")},
                    {QStringLiteral("light"), Strings::text("settings.appearance.light")},
                    {QStringLiteral("dark"), Strings::text("settings.appearance.dark")}});
    QList<SettingsForm::Option> themes;
    // The id is the tag that gets stored and matched again; the display name is only shown.
    for (const SyntaxThemeDefinition &theme : SyntaxThemeDefinition::all())
        themes.append({QString(theme.id), QString(theme.displayName)});
    form.addPicker(Setting::syntaxTheme, Strings::text("settings.appearance.syntax_theme"), themes);

    form.addSection(Strings::text("settings.appearance.font"));
    QList<SettingsForm::Option> fonts;
    for (const FontChoice &font : SettingsStore::availableFonts())
        fonts.append({font.name, font.displayName});
    form.addPicker(Setting::editorFontName, Strings::text("settings.appearance.font"), fonts);
    // A negative digit count shows numbers without padding: 14 reads "14", not "14.00".
    form.addNumber(Setting::editorFontSize, Strings::text("settings.appearance.size"), -1, 70);
}

} // namespace quillet
