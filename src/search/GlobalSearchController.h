#pragma once

#include "platform/core/Timestamp.h"
#include "search/GlobalSearch.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quillet {

class Clock;
class GlobalSearchPanel;
class GlobalSearchView;
class SettingsStore;

// Owns the search panel that floats over the editor window: shows it centred near the window's
// top, follows the window when it moves, and closes it on Escape, on a chosen match (before the
// match is revealed) and when it loses the keyboard to another window. A click on the search
// command just after such a loss only closes it, so the command's own click does not reopen it.
// Main thread only.
class GlobalSearchController final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kPanelWidth = 600;
    static constexpr int kPanelHeight = 420;
    static constexpr int kPanelTopOffset = 100;
    static constexpr double kReopenDelaySeconds = 0.3;

    GlobalSearchController(SettingsStore &settings, Clock &clock, QObject *parent = nullptr);
    ~GlobalSearchController() override;

    // The searchable tabs, asked at each search, and how to show a chosen match.
    std::function<QList<GlobalSearch::Source>()> tabsProvider = [] { return QList<GlobalSearch::Source>(); };
    std::function<void(const QUuid &tabID, TextRange range)> onReveal;
    // Called once, when the panel's window is made at its first show: the application lends
    // it the editor window's keys.
    std::function<void(QWidget &panel)> onPanelMade;

    // Hides the panel when it is shown, else shows it over the window.
    void toggle(QWidget *window);

    bool isShown() const { return m_isShown; }
    GlobalSearchView &contentView() const { return *m_contentView; }
    // The panel's window, once it has been shown.
    QWidget *panel() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show(QWidget *window);
    void hide(bool dueToResign);
    void makePanel();
    void applyTheme();
    void place();

    SettingsStore &m_settings;
    Clock &m_clock;
    std::unique_ptr<GlobalSearchView> m_ownedView;
    GlobalSearchView *m_contentView = nullptr;
    std::unique_ptr<GlobalSearchPanel> m_panel;
    QPointer<QWidget> m_parentWindow;
    bool m_isShown = false;
    // The panel has had the keyboard since it was shown.
    bool m_panelHasKey = false;
    std::optional<Timestamp> m_lastResignDismissAt;
};

} // namespace quillet
