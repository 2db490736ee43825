#include "model/SettingsStore.h"

#include "model/SyntaxThemeDefinition.h"
#include "model/CloudSyncService.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/UserDefaults.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillet {

namespace {

// Bounds for using stored numbers; the settings window itself offers narrower ranges.
constexpr int kMaxTabWidth = 16;
constexpr double kMinFontSize = 4.0;
constexpr double kMaxFontSize = 288.0;
constexpr double kMaxLineSpacing = 10.0;
constexpr double kMaxLetterSpacing = 50.0;
constexpr int kMaxPreviewLines = 200;

int toInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double clampFinite(double value, double low, double high, double fallback)
{
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

} // namespace

const QString SettingsStore::kDefaultShortcutText = QStringLiteral("⌥⌥⌥ L");

SettingsStore::SettingsStore(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_defaults(dependencies.defaults)
    , m_loginItem(dependencies.loginItem)
    , m_notifications(dependencies.notifications)
    , m_cloudSync(dependencies.cloudSync)
{
    m_isLoading = true;
    loadSettings();
    refreshLaunchAtLogin();
    m_isLoading = false;
}

SettingsStore::~SettingsStore() = default;

SettingsStore &SettingsStore::shared()
{
    static SettingsStore *store = new SettingsStore(
        {UserDefaults::standard(), LoginItem::standard(), NotificationCenter::defaultCenter(), CloudSyncService::shared()});
    return *store;
}

// MARK: loading

bool SettingsStore::boolObjectOrTrue(const char *key) const
{
    const QVariant value = m_defaults.object(QString::fromLatin1(key));
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

QString SettingsStore::stringOr(const char *key, const QString &fallback) const
{
    return m_defaults.stringForKey(QString::fromLatin1(key)).value_or(fallback);
}

void SettingsStore::loadSettings()
{
    setShortcut(stringOr("shortcut", kDefaultShortcutText));
    setEditorFontName(stringOr("editorFontName", QString::fromLatin1(kSystemMonoFont)));
    const double fontSize = m_defaults.doubleForKey(QStringLiteral("editorFontSize"));
    setEditorFontSize(fontSize > 0 ? fontSize : 14.0);
    setAppearanceOverride(stringOr("appearanceOverride", QStringLiteral("system")));
    const QString theme = stringOr("syntaxTheme", QString(SyntaxThemeDefinition::kDefaultID));
    setSyntaxTheme(SyntaxThemeDefinition::isKnownID(theme) ? theme : QString(SyntaxThemeDefinition::kDefaultID));

    setShowInDock(boolObjectOrTrue("showInDock"));
    setShowInMenuBar(boolObjectOrTrue("showInMenuBar"));
    setNewTabOnLaunch(m_defaults.boolForKey(QStringLiteral("newTabOnLaunch")));
    setShowLineNumbers(boolObjectOrTrue("showLineNumbers"));
    setHighlightCurrentLine(m_defaults.boolForKey(QStringLiteral("highlightCurrentLine")));
    setIndentUsingSpaces(boolObjectOrTrue("indentUsingSpaces"));
    const qint64 tabWidth = m_defaults.integerForKey(QStringLiteral("tabWidth"));
    setTabWidth(tabWidth >= 1 ? toInt(tabWidth) : 4);

    setWordWrap(boolObjectOrTrue("wordWrap"));
    setBulletListsEnabled(boolObjectOrTrue("bulletListsEnabled"));
    setNumberedListsEnabled(boolObjectOrTrue("numberedListsEnabled"));
    setChecklistsEnabled(boolObjectOrTrue("checklistsEnabled"));
    setClickableLinks(boolObjectOrTrue("clickableLinks"));
    setSpellChecking(boolObjectOrTrue("spellChecking"));

    const double lineSpacing = m_defaults.doubleForKey(QStringLiteral("lineSpacing"));
    setLineSpacing(lineSpacing > 0 ? lineSpacing : 1.0);
    setLetterSpacing(m_defaults.doubleForKey(QStringLiteral("letterSpacing")));
    setICloudSyncValue(boolObjectOrTrue("icloudSync"));
    setClipboardEnabled(boolObjectOrTrue("clipboardEnabled"));

    std::optional<ShortcutKeys> keys;
    if (const auto data = m_defaults.dataForKey(QStringLiteral("shortcutKeys")))
        keys = ShortcutKeys::fromJson(*data);
    if (!keys && !m_shortcut.isEmpty())
        keys = ShortcutKeys::tripleTap(QStringLiteral("left-option"));
    setShortcutKeys(keys);
    setClipboardShortcut(stringOr("clipboardShortcut", QString()));
    if (const auto data = m_defaults.dataForKey(QStringLiteral("clipboardShortcutKeys"))) {
        if (auto clipboardKeys = ShortcutKeys::fromJson(*data))
            setClipboardShortcutKeys(clipboardKeys);
    }
    setClipboardViewMode(stringOr("clipboardViewMode", QStringLiteral("grid")));
    const qint64 previewLines = m_defaults.integerForKey(QStringLiteral("clipboardPreviewLines"));
    setClipboardPreviewLines(previewLines >= 1 ? toInt(previewLines) : 5);
    const double clipboardFontSize = m_defaults.doubleForKey(QStringLiteral("clipboardFontSize"));
    setClipboardFontSize(clipboardFontSize > 0 ? clipboardFontSize : 11.0);
    setClipboardClickAction(stringOr("clipboardClickAction", QStringLiteral("copy")));
    setClipboardAutoDelete(stringOr("clipboardAutoDelete", QStringLiteral("never")));
}

// MARK: saving

template<typename T>
void SettingsStore::publish(T &field, const T &value, const char *key)
{
    Q_EMIT aboutToChange();
    field = value;
    Q_EMIT changed(QString::fromLatin1(key));
}

void SettingsStore::postChanged()
{
    m_notifications.post(notifications::settingsChanged);
}

void SettingsStore::saveString(const char *key, const QString &value, Post post)
{
    if (m_isLoading)
        return;
    m_defaults.setString(QString::fromLatin1(key), value);
    if (post == Post::Yes)
        postChanged();
}

void SettingsStore::saveBool(const char *key, bool value, Post post)
{
    if (m_isLoading)
        return;
    m_defaults.setBool(QString::fromLatin1(key), value);
    if (post == Post::Yes)
        postChanged();
}

void SettingsStore::saveInteger(const char *key, qint64 value)
{
    if (m_isLoading)
        return;
    m_defaults.setInteger(QString::fromLatin1(key), value);
    postChanged();
}

void SettingsStore::saveDouble(const char *key, double value)
{
    if (m_isLoading)
        return;
    m_defaults.setDouble(QString::fromLatin1(key), value);
    postChanged();
}

void SettingsStore::saveShortcut(const char *key, const std::optional<ShortcutKeys> &value)
{
    if (m_isLoading)
        return;
    if (value)
        m_defaults.setData(QString::fromLatin1(key), value->toJson());
    else
        m_defaults.removeObject(QString::fromLatin1(key));
    postChanged();
}

// MARK: setters

void SettingsStore::setLaunchAtLogin(bool value)
{
    publish(m_launchAtLogin, value, "launchAtLogin");
    // The login item's own errors are not the user's concern here: the switch keeps its value.
    QString ignored;
    if (value)
        m_loginItem.registerItem(&ignored);
    else
        m_loginItem.unregisterItem(&ignored);
}

void SettingsStore::refreshLaunchAtLogin()
{
    setLaunchAtLogin(m_loginItem.status() == LoginItem::Status::Enabled);
}

void SettingsStore::setShortcut(const QString &value)
{
    publish(m_shortcut, value, "shortcut");
    saveString("shortcut", value);
}

void SettingsStore::setShortcutKeys(const std::optional<ShortcutKeys> &value)
{
    publish(m_shortcutKeys, value, "shortcutKeys");
    saveShortcut("shortcutKeys", value);
}

void SettingsStore::setEditorFontName(const QString &value)
{
    publish(m_editorFontName, value, "editorFontName");
    saveString("editorFontName", value);
}

void SettingsStore::setEditorFontSize(double value)
{
    publish(m_editorFontSize, value, "editorFontSize");
    saveDouble("editorFontSize", value);
}

void SettingsStore::setAppearanceOverride(const QString &value)
{
    publish(m_appearanceOverride, value, "appearanceOverride");
    saveString("appearanceOverride", value);
}

void SettingsStore::setSyntaxTheme(const QString &value)
{
    publish(m_syntaxTheme, value, "syntaxTheme");
    saveString("syntaxTheme", value);
}

void SettingsStore::setShowInDock(bool value)
{
    publish(m_showInDock, value, "showInDock");
    saveBool("showInDock", value);
}

void SettingsStore::setShowInMenuBar(bool value)
{
    publish(m_showInMenuBar, value, "showInMenuBar");
    saveBool("showInMenuBar", value);
}

void SettingsStore::setNewTabOnLaunch(bool value)
{
    publish(m_newTabOnLaunch, value, "newTabOnLaunch");
    saveBool("newTabOnLaunch", value, Post::No);
}

void SettingsStore::setShowLineNumbers(bool value)
{
    publish(m_showLineNumbers, value, "showLineNumbers");
    saveBool("showLineNumbers", value);
}

void SettingsStore::setHighlightCurrentLine(bool value)
{
    publish(m_highlightCurrentLine, value, "highlightCurrentLine");
    saveBool("highlightCurrentLine", value);
}

void SettingsStore::setIndentUsingSpaces(bool value)
{
    publish(m_indentUsingSpaces, value, "indentUsingSpaces");
    saveBool("indentUsingSpaces", value);
}

void SettingsStore::setTabWidth(int value)
{
    publish(m_tabWidth, value, "tabWidth");
    saveInteger("tabWidth", value);
}

void SettingsStore::setWordWrap(bool value)
{
    publish(m_wordWrap, value, "wordWrap");
    saveBool("wordWrap", value);
}

void SettingsStore::setBulletListsEnabled(bool value)
{
    publish(m_bulletListsEnabled, value, "bulletListsEnabled");
    saveBool("bulletListsEnabled", value);
}

void SettingsStore::setNumberedListsEnabled(bool value)
{
    publish(m_numberedListsEnabled, value, "numberedListsEnabled");
    saveBool("numberedListsEnabled", value);
}

void SettingsStore::setChecklistsEnabled(bool value)
{
    publish(m_checklistsEnabled, value, "checklistsEnabled");
    saveBool("checklistsEnabled", value);
}

void SettingsStore::setClickableLinks(bool value)
{
    publish(m_clickableLinks, value, "clickableLinks");
    saveBool("clickableLinks", value);
}

void SettingsStore::setSpellChecking(bool value)
{
    publish(m_spellChecking, value, "spellChecking");
    saveBool("spellChecking", value);
}

void SettingsStore::setLineSpacing(double value)
{
    publish(m_lineSpacing, value, "lineSpacing");
    saveDouble("lineSpacing", value);
}

void SettingsStore::setLetterSpacing(double value)
{
    publish(m_letterSpacing, value, "letterSpacing");
    saveDouble("letterSpacing", value);
}

void SettingsStore::setICloudSyncValue(bool value)
{
    publish(m_icloudSync, value, "icloudSync");
}

void SettingsStore::setICloudSync(bool enabled)
{
    setICloudSyncValue(enabled);
    m_defaults.setBool(QStringLiteral("icloudSync"), enabled);
    m_defaults.synchronize();
    if (enabled)
        m_cloudSync.start();
    else
        m_cloudSync.stop();
    postChanged();
}

void SettingsStore::setClipboardEnabled(bool value)
{
    publish(m_clipboardEnabled, value, "clipboardEnabled");
    saveBool("clipboardEnabled", value);
}

void SettingsStore::setClipboardShortcut(const QString &value)
{
    publish(m_clipboardShortcut, value, "clipboardShortcut");
    saveString("clipboardShortcut", value);
}

void SettingsStore::setClipboardShortcutKeys(const std::optional<ShortcutKeys> &value)
{
    publish(m_clipboardShortcutKeys, value, "clipboardShortcutKeys");
    saveShortcut("clipboardShortcutKeys", value);
}

void SettingsStore::setClipboardViewMode(const QString &value)
{
    publish(m_clipboardViewMode, value, "clipboardViewMode");
    saveString("clipboardViewMode", value);
}

void SettingsStore::setClipboardPreviewLines(int value)
{
    publish(m_clipboardPreviewLines, value, "clipboardPreviewLines");
    saveInteger("clipboardPreviewLines", value);
}

void SettingsStore::setClipboardFontSize(double value)
{
    publish(m_clipboardFontSize, value, "clipboardFontSize");
    saveDouble("clipboardFontSize", value);
}

void SettingsStore::setClipboardClickAction(const QString &value)
{
    publish(m_clipboardClickAction, value, "clipboardClickAction");
    saveString("clipboardClickAction", value, Post::No);
}

void SettingsStore::setClipboardAutoDelete(const QString &value)
{
    publish(m_clipboardAutoDelete, value, "clipboardAutoDelete");
    saveString("clipboardAutoDelete", value);
}

// MARK: derived values

int SettingsStore::effectiveTabWidth() const
{
    return std::clamp(m_tabWidth, 1, kMaxTabWidth);
}

QString SettingsStore::indentString() const
{
    return m_indentUsingSpaces ? QString(effectiveTabWidth(), u' ') : QStringLiteral("\t");
}

double SettingsStore::effectiveEditorFontSize() const
{
    return clampFinite(m_editorFontSize, kMinFontSize, kMaxFontSize, 14.0);
}

double SettingsStore::effectiveLineSpacing() const
{
    return clampFinite(m_lineSpacing, 0.5, kMaxLineSpacing, 1.0);
}

double SettingsStore::effectiveLetterSpacing() const
{
    return clampFinite(m_letterSpacing, -kMaxLetterSpacing, kMaxLetterSpacing, 0.0);
}

int SettingsStore::effectiveClipboardPreviewLines() const
{
    return std::clamp(m_clipboardPreviewLines, 1, kMaxPreviewLines);
}

double SettingsStore::effectiveClipboardFontSize() const
{
    return clampFinite(m_clipboardFontSize, kMinFontSize, kMaxFontSize, 11.0);
}

QFont SettingsStore::editorFont() const
{
    QFont font;
    if (m_editorFontName != QLatin1String(kSystemMonoFont) && QFontDatabase::hasFamily(m_editorFontName))
        font = QFont(m_editorFontName);
    else
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Sizes are logical pixels, so 14 looks the same as on other desktops.
    font.setPixelSize(static_cast<int>(std::lround(effectiveEditorFontSize())));
    font.setWeight(QFont::Normal);
    return font;
}

std::vector<FontChoice> SettingsStore::buildFontChoices(const QStringList &families,
                                                        const std::function<std::optional<bool>(const QString &)> &isFixedPitch)
{
    QStringList kept;
    for (const QString &family : families) {
        const std::optional<bool> fixed = isFixedPitch(family);
        if (!fixed)
            continue;
        const QString lower = family.toLower();
        if (*fixed || lower.contains(u"mono") || lower.contains(u"code"))
            kept.append(family);
    }
    // Plain ordinal order: upper case before lower case, no locale rules.
    std::sort(kept.begin(), kept.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

    std::vector<FontChoice> choices{{QString::fromLatin1(kSystemMonoFont), QStringLiteral("System mono")}};
    for (const QString &family : kept)
        choices.push_back({family, family});
    return choices;
}

const std::vector<FontChoice> &SettingsStore::availableFonts()
{
    static const std::vector<FontChoice> fonts = buildFontChoices(QFontDatabase::families(), [](const QString &family) {
        if (!QFontDatabase::hasFamily(family))
            return std::optional<bool>();
        return std::optional<bool>(QFontDatabase::isFixedPitch(family));
    });
    return fonts;
}

} // namespace quillet
