/*
 * Builds the General page and keeps its sync line current. The form's refreshers run once when
 * they are registered and again on every store change; they keep the taskbar and tray switches
 * consistent with each other and call refreshSyncStatus. A timer, running only while sync is on,
 * moves m_now forward and calls the same method, so the line ages without any change in the store.
 * The wording itself comes from static functions that depend only on the status and the time
 * given.
 */
#include "settings/GeneralSettingsView.h"

#include "model/ProjectPages.h"
#include "model/SettingsStore.h"
#include "model/ShortcutKeys.h"
#include "platform/core/Strings.h"
#include "platform/scheduling/Clock.h"
#include "settings/SettingsForm.h"
#include "settings/ShortcutRecorderView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QTimer>

#include <cmath>

namespace quillet {

GeneralSettingsView::GeneralSettingsView(const SettingsServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_form(new SettingsForm(services.settings, this))
    , m_timer(new QTimer(this))
    , m_now(services.clock.now())
{
    m_form->placeAtTopOf(*this);
    SettingsStore &settings = services.settings;
    SettingsForm &form = *m_form;
    // Without a callback the desktop counts as having a tray.
    const auto trayAvailable = [this] {
        return !m_services.isSystemTrayAvailable || m_services.isSystemTrayAvailable();
    };

    form.addSection();
    form.addToggle(Setting::launchAtLogin, Strings::text("settings.general.open_at_login"));
    form.addDescription(Strings::text("settings.general.open_at_login_description"));

    m_recorder = new ShortcutRecorderView({settings, services.clock, services.suspendGlobalShortcuts, services.shortcutBinding,
                                           services.canDetectModifierTaps},
                                          {Setting::shortcut, Setting::shortcutKeys}, &form);
    form.addRow(Strings::text("settings.general.show_quillet"), m_recorder);
    m_recorder->setMessageLabel(form.addDescription(Strings::text("shortcut.hint")));

    // One way back to a hidden window besides the shortcut always stays: the taskbar entry or
    // the tray icon, and the taskbar entry alone where the desktop has no tray.
    QCheckBox *dock = form.addToggle(Setting::showInDock, Strings::text("settings.general.show_in_dock"));
    // Runs after the switch's own refresher, as refreshers run in the order they were added, and
    // so has the last word: without a tray the box shows checked even if the stored value is off.
    // The form blocks no signals for a plain refresher, so without the blocker here this would
    // write the shown value to the store.
    form.onRefresh([this, dock, trayAvailable] {
        const QSignalBlocker blocker(dock);
        dock->setChecked(m_services.settings.showInDock() || !trayAvailable());
    });
    // Each switch can be changed only while the other is on. With both on, turning the taskbar
    // entry off disables the tray switch until the entry is back on.
    form.enableWhile(dock, [this, trayAvailable] { return m_services.settings.showInMenuBar() && trayAvailable(); });
    QCheckBox *tray = form.addToggle(Setting::showInMenuBar, Strings::text("settings.general.show_in_menu_bar"));
    form.enableWhile(tray, [this, trayAvailable] { return m_services.settings.showInDock() && trayAvailable(); });
    QLabel *presence = form.addDescription(Strings::text("settings.general.presence_description"));
    form.onRefresh([presence, trayAvailable] {
        presence->setText(Strings::text(trayAvailable() ? "settings.general.presence_description" : "settings.general.no_tray"));
    });

    form.addToggle(Setting::newTabOnLaunch, Strings::text("settings.general.new_tab_on_launch"));
    form.addDescription(Strings::text("settings.general.new_tab_on_launch_description"));

    // Sync is switched by its own operation, which starts or stops the sync service.
    form.addToggle(Setting::icloudSync, Strings::text("settings.general.icloud_sync"),
                   [this](bool on) { m_services.settings.setICloudSync(on); });
    form.addDescription(Strings::text("settings.general.icloud_sync_description"));
    // Starts empty; refreshSyncStatus fills or hides it.
    m_syncLine = form.addDescription(QString());
    m_timer->setInterval(kSyncLineRefreshMilliseconds);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_now = m_services.clock.now();
        refreshSyncStatus();
    });
    // Runs refreshSyncStatus at once, so the label and the timer's interval must be set up before
    // this.
    form.onRefresh([this] { refreshSyncStatus(); });

    form.addSection(Strings::text("settings.general.about"));
    auto *version = new QLabel(appVersion(), &form);
    version->setForegroundRole(QPalette::PlaceholderText);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form.addRow(Strings::text("settings.general.version"), version);
    // The title goes into rich text, hence the escaping. The label opens nothing itself; a click
    // or key press arrives at the handler below.
    auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(ProjectPages::website().toString(), Strings::text("settings.general.github").toHtmlEscaped()),
                            &form);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(link, &QLabel::linkActivated, this, [this](const QString &url) {
        if (m_services.openURL)
            m_services.openURL(QUrl(url));
    });
    form.addRow(Strings::text("settings.general.source_code"), link);
}

// Uses m_now as the timer last left it and does not read the clock. A sync that finished since the
// last tick therefore lies ahead of m_now, which lastSyncedTime reads as just now.
void GeneralSettingsView::refreshSyncStatus()
{
    // The line, and the timer that keeps it current, only while sync is on.
    const bool shown = m_services.settings.icloudSync();
    m_syncLine->setVisible(shown);
    if (!shown) {
        m_timer->stop();
        return;
    }
    // Starting a running timer would begin its interval again, and frequent store changes could
    // then keep it from ever firing.
    if (!m_timer->isActive())
        m_timer->start();
    const SyncServiceState status = m_services.syncStatus ? m_services.syncStatus() : SyncServiceState{};
    m_syncLine->setText(lastSyncedText(status, m_now));
}

QString GeneralSettingsView::lastSyncedText(const SyncServiceState &status, Timestamp now)
{
    // A failure says why, also one that keeps the account from being known (a server that
    // refuses the sync schema), which would otherwise read as not set up.
    if (!status.lastError.isEmpty())
        return Strings::format("settings.general.sync_failed", status.lastError);
    QString text = lastSyncedTime(status, now);
    // The notes below apply only to an account that is set up; otherwise the first line stands
    // alone.
    if (!status.isSetUp)
        return text;
    if (status.serverCopyMadeAnew)
        text += u'\n' + Strings::text("settings.general.sync_made_anew");
    if (status.tabsTooLarge.isEmpty())
        return text;
    QStringList names;
    for (const QString &name : status.tabsTooLarge)
        names.append(QStringLiteral("“%1”").arg(name));
    // Names share one line. A sync 90 seconds ago with tabs A and B too large gives the one-minute
    // text, then a line with the limit and “A”, “B”.
    return text + u'\n'
           + Strings::format("settings.general.sync_too_large", QLocale().toString(status.textLimit),
                             names.join(QStringLiteral(", ")));
}

QString GeneralSettingsView::lastSyncedTime(const SyncServiceState &status, Timestamp now)
{
    if (!status.isSetUp)
        return Strings::text("settings.general.sync_not_set_up");
    if (!status.lastSync)
        return Strings::text("settings.general.sync_not_yet");
    // Whole seconds, fraction cut: 4.9 becomes 4 and still reads as just now, while 5.0 is the
    // first to be counted. A negative difference also reads as just now.
    const double elapsed = std::trunc(now.secondsSinceReferenceDate() - status.lastSync->secondsSinceReferenceDate());
    if (elapsed <= 4)
        return Strings::text("settings.general.sync_just_now");
    const auto seconds = static_cast<qint64>(elapsed);
    if (seconds < 60)
        return Strings::format("settings.general.sync_seconds_ago", seconds);
    // Whole minutes, rounded down, with no larger unit: 125 seconds gives 2 and two hours give
    // 120.
    return Strings::format("settings.general.sync_minutes_ago", seconds / 60);
}

} // namespace quillet
