#pragma once

#include "settings/SettingsServices.h"
#include "settings/SettingsTabs.h"

#include <QWidget>

class QListWidget;
class QScrollArea;

namespace quillet {

// The settings window: a sidebar of the four pages on the left, the chosen page on the right,
// 600 x 400. It is made once and kept: closing it only hides it, and it opens again on the
// page it showed. Each page is built afresh when it is chosen.
class SettingsWindow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;
    static constexpr int kSidebarWidth = 170;

    explicit SettingsWindow(const SettingsServices &services, QWidget *parent = nullptr);

    SettingsTab selectedTab() const { return m_selectedTab; }
    void selectTab(SettingsTab tab);
    // The page shown now.
    QWidget *page() const;
    QListWidget *sidebar() const { return m_sidebar; }

    // Shows the window in front; reads the login item's state from the desktop again first.
    void present();
    // Brings the sync line up to date (after a sync).
    void syncStatusChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    SettingsServices m_services;
    SettingsTab m_selectedTab = SettingsTab::general;
    QListWidget *m_sidebar;
    QScrollArea *m_detail;
};

} // namespace quillet
