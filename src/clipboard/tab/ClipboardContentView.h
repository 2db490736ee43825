#pragma once

#include "clipboard/store/ClipboardEntry.h"
#include "clipboard/tab/ClipboardKeyRules.h"
#include "clipboard/tab/ClipboardPreviewOverlay.h"
#include "platform/scheduling/WorkItem.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;

namespace quillet {

class Alerts;
class ClipboardCardDelegate;
class ClipboardGridView;
class ClipboardListModel;
class ClipboardStore;
class ClipboardThumbnailCache;
class Clock;
class FrontApplicationPaster;
class NoticeBar;
class NotificationCenter;
class Scheduler;
class SettingsStore;

// The clipboard history in the clipboard tab: a search field, an "Images" toggle and "Clear
// all" above a grid of cards, newest first, or a grey line when nothing is listed. Above them,
// bars tell of a failed save of the history (until a save works) and, once, of entries of the
// history file that could not be read at launch. The grid
// follows the store and the settings; the keyboard moves a selection over the cards, Ctrl+1 to
// 9 copy and Alt+1 to 9 paste the first nine cards (by the keys of the top row), and Space
// opens an enlarged preview. Copying puts an entry back on the clipboard; pasting also hides
// the window and pastes it into the application in front before. Everything runs on the main
// thread.
class ClipboardContentView final : public QWidget
{
    Q_OBJECT

public:
    struct Dependencies
    {
        ClipboardStore &store;
        SettingsStore &settings;
        NotificationCenter &notifications;
        Scheduler &scheduler;
        Clock &clock;
        Alerts &alerts;
        FrontApplicationPaster &paster;
        // Hides the editor window (explicitly, never by toggling it).
        std::function<void()> hideWindow;
    };

    static constexpr double kCopiedFlashSeconds = 0.8;

    explicit ClipboardContentView(Dependencies dependencies, QWidget *parent = nullptr);
    ~ClipboardContentView() override;

    // MARK: theme
    QColor themeBackground() const { return m_themeBackground; }
    bool isDark() const { return m_isDark; }
    // Restyles and reloads.
    void setTheme(const QColor &background, bool isDark);

    // MARK: the list
    void reloadEntries();
    const QList<ClipboardEntry> &filteredEntries() const;
    std::optional<int> selectedIndex() const { return m_selectedIndex; }
    // The width the cards are laid out in, margins included.
    int gridWidth() const;
    int itemsPerRow() const;
    QSize cardSize() const;
    QString emptyText() const;

    // MARK: keyboard and activation
    // The grid's keys; answers whether the key was used.
    bool handleKey(QKeyEvent *event);
    void selectIndex(int index);
    void clearSelection();
    // Answers whether the entry is on the clipboard now.
    bool copyEntry(int index);
    void pasteEntry(int index);
    // What a click on a card or Return does, after the click-action setting.
    void activateEntry(int index);
    void confirmClearAll();
    void focusSearchFieldAsync();
    bool isCopiedFlashShown(const QUuid &id) const { return m_flashes.contains(id); }

    // MARK: preview
    void showPreviewOverlay(const ClipboardEntry &entry);
    void dismissPreviewOverlay();
    ClipboardPreviewOverlay *previewOverlay() const { return m_previewOverlay; }

    QLineEdit *searchField() const { return m_searchField; }
    QToolButton *imagesFilterButton() const { return m_imagesFilterButton; }
    QToolButton *clearAllButton() const { return m_clearAllButton; }
    ClipboardGridView *gridView() const { return m_gridView; }
    QLabel *emptyLabel() const { return m_emptyLabel; }
    NoticeBar *saveNotice() const { return m_saveNotice; }
    NoticeBar *loadNotice() const { return m_loadNotice; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupViews();
    void setupNotices();
    void applyTheme();
    void applyLook();
    void handleSettingsChanged();
    void updateCardSize();
    ClipboardKeyRules::State keyState() const;
    void carryOut(const ClipboardKeyRules::Outcome &outcome);
    void handleOverlayNavigation(int key);
    void refreshPreviewOverlay();
    bool togglePreviewOverlay();
    bool handleCardShortcut(QKeyEvent *event, bool perform);
    bool hasFocusInside() const;
    bool handleGridClick(QMouseEvent *event);
    void flashCopiedBadge(const QUuid &id);
    void updateEmptyLabel();
    void placeEmptyLabel();

    ClipboardStore &m_store;
    SettingsStore &m_settings;
    NotificationCenter &m_notifications;
    Scheduler &m_scheduler;
    Clock &m_clock;
    Alerts &m_alerts;
    FrontApplicationPaster &m_paster;
    std::function<void()> m_hideWindow;

    QLineEdit *m_searchField = nullptr;
    QToolButton *m_imagesFilterButton = nullptr;
    QToolButton *m_clearAllButton = nullptr;
    ClipboardGridView *m_gridView = nullptr;
    QLabel *m_emptyLabel = nullptr;
    NoticeBar *m_saveNotice = nullptr;
    NoticeBar *m_loadNotice = nullptr;
    ClipboardListModel *m_model = nullptr;
    ClipboardCardDelegate *m_delegate = nullptr;
    ClipboardThumbnailCache *m_thumbnails = nullptr;
    QPointer<ClipboardPreviewOverlay> m_previewOverlay;

    QString m_currentSearchQuery;
    bool m_isImagesFilterEnabled = false;
    std::optional<int> m_selectedIndex;
    QColor m_themeBackground;
    bool m_isDark = false;
    int m_lastLayoutWidth = 0;
    QHash<QUuid, WorkItemPtr> m_flashes;
};

} // namespace quillet
