#pragma once

#include "model/ShortcutKeys.h"

#include <QFont>
#include <QObject>
#include <QString>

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

    bool launchAtLogin() const { return m_launchAtLogin; }
    // Registers or unregisters the login item at once; never saved as a preference.
    void setLaunchAtLogin(bool value);
    void refreshLaunchAtLogin();

    QString shortcut() const { return m_shortcut; }
    void setShortcut(const QString &value);
    std::optional<ShortcutKeys> shortcutKeys() const { return m_shortcutKeys; }
    void setShortcutKeys(const std::optional<ShortcutKeys> &value);

    QString editorFontName() const { return m_editorFontName; }
    void setEditorFontName(const QString &value);
    double editorFontSize() const { return m_editorFontSize; }
    void setEditorFontSize(double value);
    QString appearanceOverride() const { return m_appearanceOverride; }
    void setAppearanceOverride(const QString &value);
    QString syntaxTheme() const { return m_syntaxTheme; }
    void setSyntaxTheme(const QString &value);

    bool showInDock() const { return m_showInDock; }
    void setShowInDock(bool value);
    bool showInMenuBar() const { return m_showInMenuBar; }
    void setShowInMenuBar(bool value);
    bool newTabOnLaunch() const { return m_newTabOnLaunch; }
    void setNewTabOnLaunch(bool value);
    bool showLineNumbers() const { return m_showLineNumbers; }
    void setShowLineNumbers(bool value);
    bool highlightCurrentLine() const { return m_highlightCurrentLine; }
    void setHighlightCurrentLine(bool value);
    bool indentUsingSpaces() const { return m_indentUsingSpaces; }
    void setIndentUsingSpaces(bool value);
    int tabWidth() const { return m_tabWidth; }
    void setTabWidth(int value);

    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool value);
    bool bulletListsEnabled() const { return m_bulletListsEnabled; }
    void setBulletListsEnabled(bool value);
    bool numberedListsEnabled() const { return m_numberedListsEnabled; }
    void setNumberedListsEnabled(bool value);
    bool checklistsEnabled() const { return m_checklistsEnabled; }
    void setChecklistsEnabled(bool value);
    bool clickableLinks() const { return m_clickableLinks; }
    void setClickableLinks(bool value);
    bool spellChecking() const { return m_spellChecking; }
    void setSpellChecking(bool value);

    double lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(double value);
    double letterSpacing() const { return m_letterSpacing; }
    void setLetterSpacing(double value);

    bool icloudSync() const { return m_icloudSync; }
    // Only publishes the value: nothing is saved and sync is neither started nor stopped.
    void setICloudSyncValue(bool value);
    // Saves the switch, starts or stops sync and posts "settingsChanged".
    void setICloudSync(bool enabled);

    bool clipboardEnabled() const { return m_clipboardEnabled; }
    void setClipboardEnabled(bool value);
    QString clipboardShortcut() const { return m_clipboardShortcut; }
    void setClipboardShortcut(const QString &value);
    std::optional<ShortcutKeys> clipboardShortcutKeys() const { return m_clipboardShortcutKeys; }
    void setClipboardShortcutKeys(const std::optional<ShortcutKeys> &value);
    QString clipboardViewMode() const { return m_clipboardViewMode; }
    void setClipboardViewMode(const QString &value);
    int clipboardPreviewLines() const { return m_clipboardPreviewLines; }
    void setClipboardPreviewLines(int value);
    double clipboardFontSize() const { return m_clipboardFontSize; }
    void setClipboardFontSize(double value);
    QString clipboardClickAction() const { return m_clipboardClickAction; }
    void setClipboardClickAction(const QString &value);
    QString clipboardAutoDelete() const { return m_clipboardAutoDelete; }
    void setClipboardAutoDelete(const QString &value);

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
    enum class Post { Yes, No };

    void loadSettings();
    template<typename T>
    void publish(T &field, const T &value, const char *key);
    void saveString(const char *key, const QString &value, Post post = Post::Yes);
    void saveBool(const char *key, bool value, Post post = Post::Yes);
    void saveInteger(const char *key, qint64 value);
    void saveDouble(const char *key, double value);
    void saveShortcut(const char *key, const std::optional<ShortcutKeys> &value);
    void postChanged();

    bool boolObjectOrTrue(const char *key) const;
    QString stringOr(const char *key, const QString &fallback) const;

    bool m_isLoading = true;
    UserDefaults &m_defaults;
    LoginItem &m_loginItem;
    NotificationCenter &m_notifications;
    CloudSyncService &m_cloudSync;

    bool m_launchAtLogin = false;
    QString m_shortcut;
    std::optional<ShortcutKeys> m_shortcutKeys;
    QString m_editorFontName = QString::fromLatin1(kSystemMonoFont);
    double m_editorFontSize = 14.0;
    QString m_appearanceOverride = QStringLiteral("system");
    QString m_syntaxTheme = QStringLiteral("quillet");
    bool m_showInDock = true;
    bool m_showInMenuBar = true;
    bool m_newTabOnLaunch = false;
    bool m_showLineNumbers = true;
    bool m_highlightCurrentLine = false;
    bool m_indentUsingSpaces = true;
    int m_tabWidth = 4;
    bool m_wordWrap = true;
    bool m_bulletListsEnabled = true;
    bool m_numberedListsEnabled = true;
    bool m_checklistsEnabled = true;
    bool m_clickableLinks = true;
    bool m_spellChecking = true;
    double m_lineSpacing = 1.0;
    double m_letterSpacing = 0.0;
    bool m_icloudSync = false;
    bool m_clipboardEnabled = true;
    QString m_clipboardShortcut;
    std::optional<ShortcutKeys> m_clipboardShortcutKeys;
    QString m_clipboardViewMode = QStringLiteral("grid");
    int m_clipboardPreviewLines = 5;
    double m_clipboardFontSize = 11.0;
    QString m_clipboardClickAction = QStringLiteral("copy");
    QString m_clipboardAutoDelete = QStringLiteral("never");
};

} // namespace quillet
