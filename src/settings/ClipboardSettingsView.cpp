/*
 * Builds the Clipboard page in one pass and gathers the widgets that depend on the clipboard
 * manager in a local list as their rows are added. Once the rows exist, each listed widget gets
 * the same visibility condition, which the form tests again on every change of the store. A last
 * refresher compares the stored auto-delete choice with the one remembered in the page and asks
 * for the history to be pruned when they differ.
 */
#include "settings/ClipboardSettingsView.h"

#include "model/SettingsStore.h"
#include "platform/core/Strings.h"
#include "settings/SettingsForm.h"
#include "settings/ShortcutRecorderView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>

namespace quillet {

// m_autoDelete has to hold the stored choice before the refresher at the end is registered,
// because onRefresh runs it at once. Otherwise opening the page would look like a new choice and
// prune the history.
ClipboardSettingsView::ClipboardSettingsView(const SettingsServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_form(new SettingsForm(services.settings, this))
    , m_autoDelete(services.settings.clipboardAutoDelete())
{
    m_form->placeAtTopOf(*this);
    SettingsStore &settings = services.settings;
    SettingsForm &form = *m_form;
    std::vector<QWidget *> whileEnabled;

    form.addSection();
    form.addToggle(Setting::clipboardEnabled, Strings::text("settings.clipboard.enable"));
    // The notice follows the switch directly, so the form puts it in the switch's own row, and it
    // shows whether the manager is on or off. Without the callback there is no notice.
    if (services.clipboardSeesEveryCopy && !services.clipboardSeesEveryCopy()) {
        QLabel *notice = form.addDescription(Strings::text("clipboard.focused_copies_only"));
        notice->setObjectName(QStringLiteral("clipboardFocusedCopiesOnly"));
    }
    m_recorder = new ShortcutRecorderView({settings, services.clock, services.suspendGlobalShortcuts, services.shortcutBinding,
                                           services.canDetectModifierTaps},
                                          {Setting::clipboardShortcut, Setting::clipboardShortcutKeys}, &form);
    form.addRow(Strings::text("settings.clipboard.show_clipboard"), m_recorder);
    m_recorder->setMessageLabel(form.addDescription(Strings::text("shortcut.hint")));
    whileEnabled.push_back(m_recorder);
    // The hint is a form row of its own, since adding the recorder's row ended the switch's row.
    // It must be listed separately or it would stay behind when the recorder hides.
    whileEnabled.push_back(m_recorder->messageLabel());

    // The section headers are rows of the form too; they hide with their rows.
    whileEnabled.push_back(form.addSection(Strings::text("settings.clipboard.behaviour")));
    whileEnabled.push_back(form.addPicker(Setting::clipboardClickAction, Strings::text("settings.clipboard.default_action"),
                                          {{QStringLiteral("copy"), Strings::text("settings.clipboard.copy_to_clipboard")},
                                           {QStringLiteral("paste"), Strings::text("settings.clipboard.paste_into_app")}}));

    whileEnabled.push_back(form.addSection(Strings::text("settings.clipboard.history")));
    // The tags are the stored values. Renaming one would leave a choice saved earlier without a
    // matching option, and the picker would then show nothing selected.
    whileEnabled.push_back(form.addPicker(Setting::clipboardAutoDelete, Strings::text("settings.clipboard.auto_delete"),
                                          {{QStringLiteral("never"), Strings::text("settings.clipboard.never")},
                                           {QStringLiteral("1h"), Strings::text("settings.clipboard.1_hour")},
                                           {QStringLiteral("12h"), Strings::text("settings.clipboard.12_hours")},
                                           {QStringLiteral("1d"), Strings::text("settings.clipboard.1_day")},
                                           {QStringLiteral("7d"), Strings::text("settings.clipboard.7_days")},
                                           {QStringLiteral("14d"), Strings::text("settings.clipboard.14_days")},
                                           {QStringLiteral("30d"), Strings::text("settings.clipboard.30_days")}}));
    whileEnabled.push_back(form.addDescription(Strings::text("settings.clipboard.max_entries")));

    whileEnabled.push_back(form.addSection(Strings::text("settings.clipboard.display")));
    whileEnabled.push_back(form.addPicker(Setting::clipboardViewMode, Strings::text("settings.clipboard.view_mode"),
                                          {{QStringLiteral("grid"), Strings::text("settings.clipboard.grid")},
                                           {QStringLiteral("panels"), Strings::text("settings.clipboard.panels")}}));
    whileEnabled.push_back(form.addNumber(Setting::clipboardPreviewLines, Strings::text("settings.clipboard.preview_lines"), 0, 70));
    whileEnabled.push_back(form.addNumber(Setting::clipboardFontSize, Strings::text("settings.clipboard.font_size"), -1, 70));

    // The condition outlives the constructor, so it reads the page's own m_services and not the
    // services parameter.
    for (QWidget *widget : whileEnabled)
        form.showWhile(widget, [this] { return m_services.settings.clipboardEnabled(); });

    // A new auto-delete choice applies to the history at once; showing the page, or choosing
    // the same again, prunes nothing.
    form.onRefresh([this] {
        const QString choice = m_services.settings.clipboardAutoDelete();
        if (choice == m_autoDelete)
            return;
        // Remembered before pruning, so a refresh during the pruning finds nothing new. Going from
        // "7d" to "1d" prunes once; later refreshes compare "1d" with "1d" and return.
        m_autoDelete = choice;
        if (m_services.pruneClipboardHistory)
            m_services.pruneClipboardHistory();
    });
}

} // namespace quillet
