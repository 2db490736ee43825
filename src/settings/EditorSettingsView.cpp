/*
 * Builds the Editor page in the constructor as a run of switches, a picker and number fields on a
 * SettingsForm, which carries values to and from the store. The tab widths on offer come from the
 * setting's own definition, so the page holds no list of them.
 */
#include "settings/EditorSettingsView.h"

#include "platform/core/Strings.h"
#include "settings/SettingsForm.h"

#include <QLocale>

namespace quillet {

EditorSettingsView::EditorSettingsView(SettingsStore &settings, QWidget *parent)
    : QWidget(parent)
    , m_form(new SettingsForm(settings, this))
{
    m_form->placeAtTopOf(*this);
    SettingsForm &form = *m_form;

    form.addSection();
    form.addToggle(Setting::wordWrap, Strings::text("settings.editor.word_wrap"));
    form.addToggle(Setting::showLineNumbers, Strings::text("settings.editor.show_line_numbers"));
    form.addToggle(Setting::highlightCurrentLine, Strings::text("settings.editor.highlight_current_line"));
    form.addToggle(Setting::clickableLinks, Strings::text("settings.editor.clickable_links"));
    form.addToggle(Setting::spellChecking, Strings::text("settings.editor.spell_checking"));
    // Has to come right after its switch: the form puts a description into the row of the switch
    // added last.
    form.addDescription(Strings::text("settings.editor.spell_checking_description"));

    form.addSection(Strings::text("settings.editor.indentation"));
    form.addToggle(Setting::indentUsingSpaces, Strings::text("settings.editor.indent_using_spaces"));
    QList<SettingsForm::Option> widths;
    // Relies on the tab width's definition having an offered range. Both ends are included, so a
    // range of 2 to 8 would give seven options.
    const NumberRange offered = *SettingDefinition::of(Setting::tabWidth).offered;
    for (int width = static_cast<int>(offered.minimum); width <= static_cast<int>(offered.maximum); ++width)
        widths.append({width, QLocale().toString(width)});
    // The number is the tag that is stored; the text in the user's locale is only for display.
    form.addPicker(Setting::tabWidth, Strings::text("settings.editor.tab_width"), widths);

    form.addSection(Strings::text("settings.editor.spacing"));
    // One fraction digit is always shown, so 1 reads as 1.0. A stored value with more digits is
    // shown rounded but stays as it is until the user changes the field.
    form.addNumber(Setting::lineSpacing, Strings::text("settings.editor.line_spacing"), 1, 70, Qt::AlignRight);
    form.addNumber(Setting::letterSpacing, Strings::text("settings.editor.letter_spacing"), 1, 70, Qt::AlignRight);

    form.addSection(Strings::text("settings.editor.lists"));
    form.addToggle(Setting::bulletListsEnabled, Strings::text("settings.editor.bullet_lists"));
    form.addToggle(Setting::numberedListsEnabled, Strings::text("settings.editor.numbered_lists"));
    form.addToggle(Setting::checklistsEnabled, Strings::text("settings.editor.checklists"));
}

} // namespace quillet
