#pragma once

#include "model/SettingDefinition.h"
#include "model/ShortcutKeys.h"

#include <QFont>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace quillet {

class CloudSyncService;
class LoginItem;
class NotificationCenter;
class UserDefaults;

struct FontChoice
{
    QString name;        // stored in "editorFontName"
    QString displayName; // shown in the font picker
    bool operator==(const FontChoice &) const = default;
};

// Every user setting, loaded from the preferences store at construction and written back,
// under the setting's own name, by each setter. Saving setters post "settingsChanged" so the
// rest of the application re-applies them; newTabOnLaunch and clipboardClickAction only save.
// Setters do not compare with the old value: writing the same value saves and posts again.
// What each setting is (key, type, default, how it loads, what a change does, its ranges) is
// declared once in SettingDefinition; the typed getters and setters are views of that table.
class SettingsStore final : public QObject
{
    Q_OBJECT

public:
    struct Dependencies
    {
        UserDefaults &defaults;
        LoginItem &loginItem;
        NotificationCenter &notifications;
        CloudSyncService &cloudSync;
    };

    explicit SettingsStore(Dependencies dependencies, QObject *parent = nullptr);
    ~SettingsStore() override;

    static SettingsStore &shared();

    // The default display text of the show/hide shortcut: three taps of the left Alt key.
    static const QString kDefaultShortcutText;
    static constexpr const char *kSystemMonoFont = "System Mono";

    // Any setting by name, as the settings window's controls bind to them. A record setting
    // without a record is an invalid QVariant.
    QVariant value(Setting setting) const { return m_values[index(setting)]; }
    // Publishes the value, brought to the setting's type, and runs the setting's change (see
    // SettingDefinition::OnChange).
    void setValue(Setting setting, const QVariant &value);
    // A number setting held to its usable bounds; a value that is not a number gives the default.
    double usableNumber(Setting setting) const;

    bool launchAtLogin() const { return flag(Setting::launchAtLogin); }
    // Registers or unregisters the login item at once; never saved as a preference.
    void setLaunchAtLogin(bool value) { setValue(Setting::launchAtLogin, value); }
    void refreshLaunchAtLogin();

    QString shortcut() const { return text(Setting::shortcut); }
    void setShortcut(const QString &value) { setValue(Setting::shortcut, value); }
    std::optional<ShortcutKeys> shortcutKeys() const { return record(Setting::shortcutKeys); }
    void setShortcutKeys(const std::optional<ShortcutKeys> &value) { setRecord(Setting::shortcutKeys, value); }

    QString editorFontName() const { return text(Setting::editorFontName); }
    void setEditorFontName(const QString &value) { setValue(Setting::editorFontName, value); }
    double editorFontSize() const { return number(Setting::editorFontSize); }
    void setEditorFontSize(double value) { setValue(Setting::editorFontSize, value); }
    QString appearanceOverride() const { return text(Setting::appearanceOverride); }
    void setAppearanceOverride(const QString &value) { setValue(Setting::appearanceOverride, value); }
    QString syntaxTheme() const { return text(Setting::syntaxTheme); }
    void setSyntaxTheme(const QString &value) { setValue(Setting::syntaxTheme, value); }

    bool showInDock() const { return flag(Setting::showInDock); }
    void setShowInDock(bool value) { setValue(Setting::showInDock, value); }
    bool showInMenuBar() const { return flag(Setting::showInMenuBar); }
    void setShowInMenuBar(bool value) { setValue(Setting::showInMenuBar, value); }
    bool newTabOnLaunch() const { return flag(Setting::newTabOnLaunch); }
    void setNewTabOnLaunch(bool value) { setValue(Setting::newTabOnLaunch, value); }
    bool showLineNumbers() const { return flag(Setting::showLineNumbers); }
    void setShowLineNumbers(bool value) { setValue(Setting::showLineNumbers, value); }
    bool highlightCurrentLine() const { return flag(Setting::highlightCurrentLine); }
    void setHighlightCurrentLine(bool value) { setValue(Setting::highlightCurrentLine, value); }
    bool indentUsingSpaces() const { return flag(Setting::indentUsingSpaces); }
    void setIndentUsingSpaces(bool value) { setValue(Setting::indentUsingSpaces, value); }
    int tabWidth() const { return whole(Setting::tabWidth); }
    void setTabWidth(int value) { setValue(Setting::tabWidth, value); }

    bool wordWrap() const { return flag(Setting::wordWrap); }
    void setWordWrap(bool value) { setValue(Setting::wordWrap, value); }
    bool bulletListsEnabled() const { return flag(Setting::bulletListsEnabled); }
    void setBulletListsEnabled(bool value) { setValue(Setting::bulletListsEnabled, value); }
    bool numberedListsEnabled() const { return flag(Setting::numberedListsEnabled); }
    void setNumberedListsEnabled(bool value) { setValue(Setting::numberedListsEnabled, value); }
    bool checklistsEnabled() const { return flag(Setting::checklistsEnabled); }
    void setChecklistsEnabled(bool value) { setValue(Setting::checklistsEnabled, value); }
    bool clickableLinks() const { return flag(Setting::clickableLinks); }
    void setClickableLinks(bool value) { setValue(Setting::clickableLinks, value); }
    bool spellChecking() const { return flag(Setting::spellChecking); }
    void setSpellChecking(bool value) { setValue(Setting::spellChecking, value); }

    double lineSpacing() const { return number(Setting::lineSpacing); }
    void setLineSpacing(double value) { setValue(Setting::lineSpacing, value); }
    double letterSpacing() const { return number(Setting::letterSpacing); }
    void setLetterSpacing(double value) { setValue(Setting::letterSpacing, value); }

    bool icloudSync() const { return flag(Setting::icloudSync); }
    // Only publishes the value: nothing is saved and sync is neither started nor stopped.
    void setICloudSyncValue(bool value) { setValue(Setting::icloudSync, value); }
    // Saves the switch, starts or stops sync and posts "settingsChanged".
    void setICloudSync(bool enabled);

    bool clipboardEnabled() const { return flag(Setting::clipboardEnabled); }
    void setClipboardEnabled(bool value) { setValue(Setting::clipboardEnabled, value); }
    QString clipboardShortcut() const { return text(Setting::clipboardShortcut); }
    void setClipboardShortcut(const QString &value) { setValue(Setting::clipboardShortcut, value); }
    std::optional<ShortcutKeys> clipboardShortcutKeys() const { return record(Setting::clipboardShortcutKeys); }
    void setClipboardShortcutKeys(const std::optional<ShortcutKeys> &value)
    {
        setRecord(Setting::clipboardShortcutKeys, value);
    }
    QString clipboardViewMode() const { return text(Setting::clipboardViewMode); }
    void setClipboardViewMode(const QString &value) { setValue(Setting::clipboardViewMode, value); }
    int clipboardPreviewLines() const { return whole(Setting::clipboardPreviewLines); }
    void setClipboardPreviewLines(int value) { setValue(Setting::clipboardPreviewLines, value); }
    double clipboardFontSize() const { return number(Setting::clipboardFontSize); }
    void setClipboardFontSize(double value) { setValue(Setting::clipboardFontSize, value); }
    QString clipboardClickAction() const { return text(Setting::clipboardClickAction); }
    void setClipboardClickAction(const QString &value) { setValue(Setting::clipboardClickAction, value); }
    QString clipboardAutoDelete() const { return text(Setting::clipboardAutoDelete); }
    void setClipboardAutoDelete(const QString &value) { setValue(Setting::clipboardAutoDelete, value); }

    // Window state kept beside the settings but not one of them (no control, nothing posted):
    // the Markdown preview's share of its tab's width, within 10 to 90 %. A file without it,
    // or with anything but a number there, gives the default.
    static constexpr double kDefaultPreviewShare = 0.5;
    double markdownPreviewShare() const;
    void setMarkdownPreviewShare(double share);

    // Derived values. Stored numbers are used within sane bounds, so a hand-edited
    // preference cannot make a view divide by zero or allocate without limit.
    QString indentString() const;
    int effectiveTabWidth() const;
    double effectiveEditorFontSize() const;
    double effectiveLineSpacing() const;
    double effectiveLetterSpacing() const;
    int effectiveClipboardPreviewLines() const;
    double effectiveClipboardFontSize() const;
    QFont editorFont() const;

    // "System Mono" first, then every installed family that is fixed-pitch or has "mono" or
    // "code" in its name, in plain ascending order. Built once per run.
    static const std::vector<FontChoice> &availableFonts();
    // The rule behind availableFonts, over a list of families and a fixed-pitch test that
    // answers nothing for a family without a usable font.
    static std::vector<FontChoice> buildFontChoices(const QStringList &families,
                                                    const std::function<std::optional<bool>(const QString &)> &isFixedPitch);

Q_SIGNALS:
    // Before and after any published setting changes, for views bound to the store.
    void aboutToChange();
    void changed(const QString &key);

private:
    static std::size_t index(Setting setting) { return static_cast<std::size_t>(setting); }
    bool flag(Setting setting) const { return value(setting).toBool(); }
    int whole(Setting setting) const { return value(setting).toInt(); }
    double number(Setting setting) const { return value(setting).toDouble(); }
    QString text(Setting setting) const { return value(setting).toString(); }
    std::optional<ShortcutKeys> record(Setting setting) const;
    void setRecord(Setting setting, const std::optional<ShortcutKeys> &value);

    void loadSettings();
    QVariant loadedValue(const SettingDefinition &definition) const;
    void save(const SettingDefinition &definition);
    void postChanged();

    bool m_isLoading = true;
    UserDefaults &m_defaults;
    LoginItem &m_loginItem;
    NotificationCenter &m_notifications;
    CloudSyncService &m_cloudSync;
    std::array<QVariant, kSettingCount> m_values;
};

} // namespace quillet
