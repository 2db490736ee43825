#pragma once

#include "settings/SettingsServices.h"
#include "settings/SettingsTabs.h"

#include <QWidget>

class QListWidget;
class QScrollArea;

namespace quillet {

// The settings window: a sidebar of the four pages on the left, the chosen page on the right.
// It opens at 600 x 400 or at least as large as every page needs to show whole at the
// desktop's font, but never larger than the screen has room for, its title bar included.
// Narrower than that (a narrow tile, a window made smaller by hand) the sidebar gives way, down
// to the width of its titles and then to its icons alone, and the labels of a page that still
// lacks the width stand above their controls: a page scrolls sideways only in a window narrower
// than its widest control beside the icons. A page taller than the window (a short screen)
// scrolls; the user may make the window larger.
// It is made once and kept: closing it only hides it, and it opens again on the page it showed,
// where the user left it. Each page is built afresh when it is chosen. Escape closes it, as it
// closes a dialog, unless a control takes the key (a shortcut being recorded, an open list).
class SettingsWindow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 400;
    static constexpr int kSidebarWidth = 170;

    explicit SettingsWindow(const SettingsServices &services, QWidget *parent = nullptr);

    // The size at which every page shows whole, and at which the window opens where the
    // screen has the room.
    QSize wholeSize() const { return m_wholeSize; }

    SettingsTab selectedTab() const { return m_selectedTab; }
    void selectTab(SettingsTab tab);
    // The page shown now.
    QWidget *page() const;
    QListWidget *sidebar() const { return m_sidebar; }

    // Shows the window in front; reads the login item's state from the desktop again first.
    // The first time, it is centred over a shown window (the editor's), else on the screen.
    void present(const QWidget *over = nullptr);
    // Brings the sync line up to date (after a sync).
    void syncStatusChanged();
    // Brings the shortcut rows up to date (the desktop answered for a shortcut).
    void shortcutBindingsChanged();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    SettingsServices m_services;
    void placeOver(const QWidget *over);
    QMargins frameMargins(const QWidget *over) const;
    // Gives the sidebar the width that leaves the page the room it needs in a window this wide.
    void fitSidebar(int windowWidth);
    // Whether the sidebar shows its icons alone, the pages' titles in their tooltips.
    bool sidebarShowsIconsOnly() const;

    SettingsTab m_selectedTab = SettingsTab::general;
    bool m_placed = false;
    QSize m_wholeSize;
    // The widest of the pages with their labels beside their controls, and with them above.
    int m_pageWidth = 0;
    int m_narrowPageWidth = 0;
    // The sidebar as wide as its titles need, and with its icons alone.
    int m_titledSidebarWidth = 0;
    int m_iconSidebarWidth = 0;
    QWidget *m_sidebarPanel;
    QWidget *m_divider;
    QListWidget *m_sidebar;
    QScrollArea *m_detail;
};

} // namespace quillet
