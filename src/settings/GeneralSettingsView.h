#pragma once

#include "settings/SettingsServices.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace quillet {

class SettingsForm;
class ShortcutRecorderView;

// The General page: opening at login, the show/hide shortcut, the taskbar entry and the tray
// icon, a new tab at launch, sync with the time of the last sync, and the version.
class GeneralSettingsView final : public QWidget
{
    Q_OBJECT

public:
    // How often the last-sync line is brought up to date while it shows.
    static constexpr int kSyncLineRefreshMilliseconds = 30'000;

    explicit GeneralSettingsView(const SettingsServices &services, QWidget *parent = nullptr);

    // The last-sync line for a status at a time, with the tabs that do not sync below it.
    static QString lastSyncedText(const SyncServiceState &status, Timestamp now);

    // Reads the sync status again (the application calls this when a sync finished).
    void refreshSyncStatus();

    SettingsForm &form() const { return *m_form; }
    ShortcutRecorderView &recorder() const { return *m_recorder; }
    QLabel &syncLine() const { return *m_syncLine; }
    QTimer &syncLineTimer() const { return *m_timer; }

private:
    static QString lastSyncedTime(const SyncServiceState &status, Timestamp now);

    SettingsServices m_services;
    SettingsForm *m_form;
    ShortcutRecorderView *m_recorder;
    QLabel *m_syncLine;
    QTimer *m_timer;
    Timestamp m_now;
};

} // namespace quillet
