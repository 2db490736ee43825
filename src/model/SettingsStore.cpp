/*
 * Holds the current value of each setting in memory, indexed by Setting, and moves values between
 * there and the preferences as the definition table directs. Loading turns each stored value into
 * an accepted one and passes it through setValue(), the same path the setters take; m_isLoading
 * keeps that pass from saving or posting. After loading, setValue() publishes first, then saves,
 * then posts. The effective values are worked out on each read from the raw number in memory,
 * which stays as it was set.
 */
#include "model/SettingsStore.h"

#include "model/SyntaxThemeDefinition.h"
#include "model/CloudSyncService.h"
#include "platform/session/LoginItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/preferences/UserDefaults.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillet {

namespace {

using Type = SettingDefinition::Type;
using Accept = SettingDefinition::Accept;
using OnChange = SettingDefinition::OnChange;

// Has no row in the definition table, so loadSettings() and setValue() never touch it; the two
// preview share methods read and write the preferences directly.
const QString kPreviewShareKey = QStringLiteral("markdownPreviewShare");
constexpr NumberRange kUsablePreviewShares{0.1, 0.9};

// Limits instead of wrapping: 5000000000 becomes 2147483647, where keeping just the low 32 bits
// would give 705032704.
int toInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A value brought to the type of its setting, as the typed setters would give it.
QVariant ofType(Type type, const QVariant &value)
{
    switch (type) {
    case Type::Bool:
        return value.toBool();
    case Type::Integer:
        return toInt(value.toLongLong());
    case Type::Double:
        return value.toDouble();
    case Type::String:
        return value.toString();
    // An invalid QVariant is how "no shortcut" is held, so anything that is not a record ends up
    // as that.
    case Type::Shortcut:
        return value.canConvert<ShortcutKeys>() && value.isValid() ? QVariant::fromValue(value.value<ShortcutKeys>())
                                                                    : QVariant();
    }
    return {};
}

} // namespace

// Runs during static initialisation, which works because the table is built inside a function on
// first use.
const QString SettingsStore::kDefaultShortcutText = SettingDefinition::of(Setting::shortcut).defaultValue.toString();

// The dependencies are kept as references and must outlive the store. The login item comes last
// because loadSettings() skips it and its state is asked of the desktop.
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
    // Never deleted, so code that runs during exit can still reach the store.
    static SettingsStore *store = new SettingsStore(
        {UserDefaults::standard(), LoginItem::standard(), NotificationCenter::defaultCenter(), CloudSyncService::shared()});
    return *store;
}

// MARK: loading

QVariant SettingsStore::loadedValue(const SettingDefinition &definition) const
{
    const QString key = definition.key;
    const QVariant &fallback = definition.defaultValue;
    switch (definition.accept) {
    case Accept::Boolean: {
        const QVariant stored = m_defaults.object(key);
        return stored.typeId() == QMetaType::Bool ? stored : fallback;
    }
    // The row's default is not consulted here, so a setting that should start as true cannot use
    // this rule.
    case Accept::AnyAsBoolean:
        return m_defaults.boolForKey(key);
    // A missing number reads as 0 and a stored NaN fails the comparison, so both give the default.
    // Infinity passes and is dealt with later by usableNumber().
    case Accept::Positive: {
        const double stored = m_defaults.doubleForKey(key);
        return stored > 0 ? QVariant(stored) : fallback;
    }
    case Accept::AtLeastOne: {
        const qint64 stored = m_defaults.integerForKey(key);
        return stored >= 1 ? QVariant(toInt(stored)) : fallback;
    }
    // Zero and negative numbers are legitimate here, so a missing value cannot be told from a
    // stored 0; the row's default should therefore be 0.
    case Accept::AnyNumber:
        return m_defaults.doubleForKey(key);
    case Accept::AnyString:
        return m_defaults.stringForKey(key).value_or(fallback.toString());
    case Accept::ThemeID: {
        // An unknown id is not written back: a later version may know it.
        const QString stored = m_defaults.stringForKey(key).value_or(fallback.toString());
        return SyntaxThemeDefinition::isKnownID(stored) ? QVariant(stored) : fallback;
    }
    // Missing data and data that does not decode are treated alike. The check below reads the
    // shortcut text from memory, so that setting must already have been loaded.
    case Accept::Record: {
        if (const auto data = m_defaults.dataForKey(key)) {
            if (const auto keys = ShortcutKeys::fromJson(*data))
                return QVariant::fromValue(*keys);
        }
        // The show/hide record falls back to the default tap only while a shortcut text
        // exists: an empty text means the user cleared the shortcut.
        if (definition.setting == Setting::shortcutKeys && shortcut().isEmpty())
            return {};
        return fallback;
    }
    case Accept::NotStored:
        return fallback;
    }
    return fallback;
}

void SettingsStore::loadSettings()
{
    for (const SettingDefinition &definition : SettingDefinition::all()) {
        // Loading the login item's default of false would run setValue() and unregister the item
        // before refreshLaunchAtLogin() had asked for its status.
        if (definition.accept != Accept::NotStored)
            setValue(definition.setting, loadedValue(definition));
    }
}

// MARK: saving

void SettingsStore::postChanged()
{
    m_notifications.post(notifications::settingsChanged);
}

// Writes what is in m_values, so the new value must be in place before the call.
void SettingsStore::save(const SettingDefinition &definition)
{
    const QString key = definition.key;
    const QVariant &current = m_values[index(definition.setting)];
    switch (definition.type) {
    case Type::Bool:
        m_defaults.setBool(key, current.toBool());
        break;
    case Type::Integer:
        m_defaults.setInteger(key, current.toLongLong());
        break;
    case Type::Double:
        m_defaults.setDouble(key, current.toDouble());
        break;
    case Type::String:
        m_defaults.setString(key, current.toString());
        break;
    case Type::Shortcut:
        // Removing the key makes the next start see a missing record. For shortcutKeys that brings
        // back the triple tap unless the shortcut text is empty too, so clearing that shortcut for
        // good means clearing both.
        if (current.isValid())
            m_defaults.setData(key, current.value<ShortcutKeys>().toJson());
        else
            m_defaults.removeObject(key);
        break;
    }
}

// MARK: setters

void SettingsStore::setValue(Setting setting, const QVariant &value)
{
    const SettingDefinition &definition = SettingDefinition::of(setting);
    // Listeners can still read the old value during this signal; by the time changed() is emitted
    // the new one is in place, though not yet saved.
    Q_EMIT aboutToChange();
    m_values[index(setting)] = ofType(definition.type, value);
    Q_EMIT changed(definition.key);

    switch (definition.onChange) {
    case OnChange::LoginItem: {
        // The login item's own errors are not the user's concern here: the switch keeps its
        // value. This runs while loading too, so the start re-registers the item.
        QString ignored;
        if (launchAtLogin())
            m_loginItem.registerItem(&ignored);
        else
            m_loginItem.unregisterItem(&ignored);
        break;
    }
    case OnChange::Publish:
        break;
    case OnChange::Save:
    case OnChange::SaveAndPost:
        // Saving while loading would write defaults into the preferences as if the user had chosen
        // them, and would post once for nearly every setting.
        if (m_isLoading)
            break;
        // Saved before posting, so an observer that reads the preferences finds the new value.
        save(definition);
        if (definition.onChange == OnChange::SaveAndPost)
            postChanged();
        break;
    }
}

std::optional<ShortcutKeys> SettingsStore::record(Setting setting) const
{
    const QVariant &stored = m_values[index(setting)];
    return stored.isValid() ? std::optional<ShortcutKeys>(stored.value<ShortcutKeys>()) : std::nullopt;
}

void SettingsStore::setRecord(Setting setting, const std::optional<ShortcutKeys> &value)
{
    setValue(setting, value ? QVariant::fromValue(*value) : QVariant());
}

// Goes through the setter, so this does more than read: an enabled item is registered again, and
// any other status leads to an unregister call.
void SettingsStore::refreshLaunchAtLogin()
{
    setLaunchAtLogin(m_loginItem.status() == LoginItem::Status::Enabled);
}

void SettingsStore::setICloudSync(bool enabled)
{
    // setValue() only publishes this setting, so saving and posting are done here. The key written
    // must match the table's, since loading reads that one, and the switch is stored before sync
    // starts or stops.
    setICloudSyncValue(enabled);
    m_defaults.setBool(QStringLiteral("icloudSync"), enabled);
    m_defaults.synchronize();
    if (enabled)
        m_cloudSync.start();
    else
        m_cloudSync.stop();
    postChanged();
}

// Leaves the value in memory alone. A tab width set to 0 stays 0 there and is used as 1; after a
// restart loading refuses the saved 0 and gives 4. A setting without usable bounds comes back as
// it is.
double SettingsStore::usableNumber(Setting setting) const
{
    const SettingDefinition &definition = SettingDefinition::of(setting);
    const double stored = m_values[index(setting)].toDouble();
    const double fallback = definition.defaultValue.toDouble();
    return definition.usable ? definition.usable->clamp(stored, fallback) : stored;
}

// MARK: derived values

int SettingsStore::effectiveTabWidth() const
{
    return static_cast<int>(usableNumber(Setting::tabWidth));
}

QString SettingsStore::indentString() const
{
    // The width is at least 1 and at most 16, so indenting with spaces never yields an empty
    // string; a stored width of 40 gives 16 spaces.
    return indentUsingSpaces() ? QString(effectiveTabWidth(), u' ') : QStringLiteral("\t");
}

double SettingsStore::effectiveEditorFontSize() const
{
    return usableNumber(Setting::editorFontSize);
}

double SettingsStore::effectiveLineSpacing() const
{
    return usableNumber(Setting::lineSpacing);
}

double SettingsStore::effectiveLetterSpacing() const
{
    return usableNumber(Setting::letterSpacing);
}

int SettingsStore::effectiveClipboardPreviewLines() const
{
    return static_cast<int>(usableNumber(Setting::clipboardPreviewLines));
}

double SettingsStore::effectiveClipboardFontSize() const
{
    return usableNumber(Setting::clipboardFontSize);
}

double SettingsStore::markdownPreviewShare() const
{
    const QVariant stored = m_defaults.object(kPreviewShareKey);
    const int type = stored.typeId();
    const bool isNumber = type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int;
    return isNumber ? kUsablePreviewShares.clamp(stored.toDouble(), kDefaultPreviewShare) : kDefaultPreviewShare;
}

void SettingsStore::setMarkdownPreviewShare(double share)
{
    // A share that is not finite is saved as the default of 0.5.
    m_defaults.setDouble(kPreviewShareKey, kUsablePreviewShares.clamp(share, kDefaultPreviewShare));
}

// A family that is no longer installed gives the system's fixed-pitch font rather than whatever Qt
// would substitute. The size is rounded to a whole pixel, 13.5 becoming 14, and the usable bounds
// keep it at 4 or more, as setPixelSize() needs a positive number.
QFont SettingsStore::editorFont() const
{
    QFont font;
    const QString family = editorFontName();
    if (family != QLatin1String(kSystemMonoFont) && QFontDatabase::hasFamily(family))
        font = QFont(family);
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
        // The name test lets in families that do not report themselves as fixed-pitch; it matches
        // anywhere in the name, so "Barcode" passes as well.
        if (*fixed || lower.contains(u"mono") || lower.contains(u"code"))
            kept.append(family);
    }
    // Plain ordinal order: upper case before lower case, no locale rules.
    std::sort(kept.begin(), kept.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    // std::unique drops only neighbouring duplicates, so it depends on the sort above. Names that
    // differ in case are both kept.
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

    // Added after sorting so that it stays first whatever the other names are.
    std::vector<FontChoice> choices{{QString::fromLatin1(kSystemMonoFont), QStringLiteral("System mono")}};
    for (const QString &family : kept)
        choices.push_back({family, family});
    return choices;
}

// The first call must come after the QGuiApplication exists, as QFontDatabase needs it. Fonts
// installed later do not appear until the next run.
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
