#pragma once

#include "editor/theme/EditorTheme.h"
#include "model/TabStore.h"
#include "platform/kit/KitController.h"
#include "platform/kit/KitDelegate.h"
#include "preview/MarkdownPreviewManager.h"
#include "workspace/EditorTabMaps.h"
#include "workspace/TabFileWatches.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace quillet {

class Alerts;
class ClipboardService;
class CloudSyncService;
class EditorState;
class EditorTextView;
class MarkdownRenderer;
class NotificationCenter;
class RecentDocuments;
class Scheduler;
class ScopedFileAccess;
class SettingsStore;
class SpellChecker;
class SyntaxHighlightEngine;
class Workspace;
struct Notification;
struct TextRange;

// Ties the editor window together: mirrors the tab store's tabs as tabs of the split-pane kit,
// owns an editor per text tab, and is the kit's delegate. It rebuilds the saved pane layout when
// it is created, keeps the clipboard tab, opens, saves and reloads files with their alerts,
// follows text changes, settings, detected languages, cloud merges and the Markdown preview,
// and keeps the tab store's pane layout and cursors current, so every session write has them.
//
// Every text tab has a store id and a kit id (the two maps change together), and an editor from
// the first time it is shown on: restored, opened and received tabs alike wait behind others
// without one. The clipboard tab lives only in the kit. Commands on "the focused tab" mean the selected tab of
// the kit's focused pane. Everything runs on the main thread; callbacks that outlive a call
// hold the coordinator weakly.
class EditorCoordinator final : public QObject, public KitDelegate
{
    Q_OBJECT

public:
    struct Dependencies
    {
        TabStore &tabStore;
        SettingsStore &settings;
        NotificationCenter &notifications;
        Scheduler &scheduler;
        Alerts &alerts;
        ScopedFileAccess &fileAccess;
        CloudSyncService &cloudSync;
        ClipboardService &clipboard;
        Workspace &workspace;
        RecentDocuments &recentDocuments;
        SyntaxHighlightEngine &highlightEngine;
        MarkdownRenderer &markdownRenderer;
        SpellChecker &spellChecker;
    };

    // A row of the tab-switcher menu.
    struct TabMenuEntry
    {
        KitTabID tab;
        QString title;
        // Only the focused pane's selected tab.
        bool isSelected = false;
        bool operator==(const TabMenuEntry &) const = default;
    };

    static constexpr int kTabBarHeight = 28;
    static constexpr Seconds kPreviewRenderDelay{0.3};

    // Over the application's shared stores and services.
    EditorCoordinator();
    explicit EditorCoordinator(Dependencies dependencies, QObject *parent = nullptr);
    ~EditorCoordinator() override;

    KitController &controller() { return *m_controller; }
    const KitController &controller() const { return *m_controller; }
    TabStore &tabStore() const { return m_tabStore; }
    FileWatcher &fileWatcher() { return m_fileWatches.watcher(); }
    MarkdownPreviewManager &previewManager() { return m_previewManager; }
    // The files opened lately, for the Open recent menu.
    RecentDocuments &recentDocuments() const { return m_recentDocuments; }
    const MarkdownPreviewManager &previewManager() const { return m_previewManager; }

    // Observed state: each has a change signal below.
    const QHash<QUuid, KitTabID> &tabIDMap() const { return m_maps.tabIDMap; }
    const QHash<KitTabID, QUuid> &reverseMap() const { return m_maps.reverseMap; }
    const QHash<KitTabID, std::shared_ptr<EditorState>> &editorStates() const { return m_maps.editorStates; }
    const EditorTabMaps &maps() const { return m_maps; }
    // The tab's editor; none for a tab that has not been shown since launch.
    EditorState *editorState(KitTabID tab) const;
    // The text tab's editor, built now when the tab has none yet; none for other tabs, and none
    // built while tabs are being added (restored, or a batch of files opened): each pane's
    // selected tab gets its editor once they are all in.
    EditorState *editorForShowing(KitTabID tab);
    // Whether the kit tab is one of the store's text tabs (with or without its editor yet).
    bool isTextTab(KitTabID tab) const { return m_maps.reverseMap.contains(tab); }
    std::optional<KitTabID> clipboardTabID() const { return m_clipboardTabID; }
    std::optional<KitTabID> previousSelectedTabID() const { return m_previousPanelryTabID; }
    qint64 previewRevision() const { return m_previewRevision; }
    const EditorTheme &cssTheme() const { return m_cssTheme; }
    // The Markdown preview's share of its tab's width, the same for every tab and kept across
    // launches: a divider dragged in one tab sets it for all.
    double previewShare() const;
    void setPreviewShare(double share);
    bool isRestoringLayout() const { return m_isRestoringLayout; }

    // Tabs and panes.
    // Adds an empty scratch tab to the focused pane and selects it.
    void newTab();
    // Adds or removes the clipboard tab, and starts or stops clipboard polling.
    void syncClipboardTab(bool enabled);
    // Focuses the pane that shows the text view.
    void focusTab(EditorTextView *textView);
    void applyTabBarColors();
    void applyThemeToAllEditors();
    void startCloudSyncIfEnabled();
    void bumpPreviewRevision();

    // The focused tab.
    void saveCursorPosition();
    // Records every editor's cursor and the pane layout in the tab store, for the session file.
    void saveLayoutState();
    // The kit's panes and tabs as the session's layout.
    std::optional<LayoutNode> currentLayout() const;
    std::optional<QUuid> focusedStoreTabID() const;
    EditorTextView *focusedTextView() const;
    void closeFocusedTab();
    // Selects the focused pane's tab at the index, the clipboard tab not counted.
    void selectTab(int index);
    QList<TabMenuEntry> tabMenuEntries() const;
    // The title of the focused pane's selected tab, which names the window; empty when none.
    QString focusedTabTitle() const;
    std::optional<TabMenuEntry> tabMenuEntry(KitTabID tab, const std::optional<KitTab> &selectedTab) const;
    // Selects the tab and the range (UTF-16 units, cut to the text) and focuses its text view.
    void revealTab(const QUuid &storeID, TextRange range);
    // Asks whether to save a dirty tab's changes; true: go on closing.
    bool runSaveChangesAlert(const TabData &tab);
    bool confirmTabClose(const KitTab &tab);
    void handleTabClosed(KitTabID tab);

    // Files. A file that cannot be opened is named in an alert that says why.
    void openFile(const QUrl &url);
    // Opens the files in order; those that cannot be opened are named in one alert. More than
    // kFilesOpenedAtOnce files (a launch with a whole folder on its command line) are opened
    // a slice per turn of the event loop, each slice no longer than about a frame, so that the
    // window keeps drawing and answering meanwhile; files handed over during that join the queue.
    void openFiles(const QList<QUrl> &urls);
    static constexpr qsizetype kFilesOpenedAtOnce = 8;
    // Whether files handed over are still waiting to be opened.
    bool isOpeningFiles() const { return !m_filesToOpen.isEmpty(); }
    // Asks for files in the open panel and opens each.
    void openFile();
    void saveFile();
    void saveFileAs();
    // The tab's file changed on disk: reloads a clean tab, asks first for a dirty one.
    void runFileChangedAlert(const QUuid &storeID);

    // Changes from around the editors. An editor's change reaches the store first, as it is
    // made, and handleTextChange() follows once the editor has taken it.
    TabText keepTextChange(const QUuid &storeID, TabText &&text, const TextChange &change);
    void handleTextChange(const QUuid &storeID, const TabText &text);
    void applySettings();
    void handleLanguageDetected(const QUuid &storeID, const QString &language);
    bool isFocusedTabMarkdown() const;
    void togglePreview();
    void postMarkdownStateChanged(KitTabID tab);
    void handleFileDrop(const Notification &notification);
    void handleCloudMerge(const Notification &notification);
    void applyCloudMerge(const TabStore::CloudMergeResult &result);

    // The tab context menu.
    QList<KitTabMenuItem> tabContextMenu(const KitTab &tab);
    void tabStatisticsItems(const TabData &tab, QList<KitTabMenuItem> &items) const;

    // The kit's delegate.
    bool shouldCloseTab(const KitTab &tab, KitPaneID pane) override;
    void tabClosed(KitTabID tab, KitPaneID pane) override;
    void tabSelected(const KitTab &tab, KitPaneID pane) override;
    void paneSplit(KitPaneID pane, KitPaneID newPane, KitOrientation orientation) override;
    void dividerMoved(KitSplitID split, double position) override;
    void paneFocused(KitPaneID pane) override;
    void tabBarDoubleClicked(KitPaneID pane) override;
    QList<KitTabMenuItem> contextMenuItems(const KitTab &tab, KitPaneID pane) override;

Q_SIGNALS:
    void editorStatesChanged();
    void clipboardTabIDChanged();
    void previewRevisionChanged();
    void cssThemeChanged();
    void focusedTabTitleChanged();

private:
    // Tells of a new focused tab title once it differs from the last one told.
    void noteFocusedTabTitle();
    void restoreLayout();
    std::shared_ptr<EditorState> buildEditor(const TabData &tab);
    // Follows a tab that joins the kit: it watches the tab's file. The tab gets its editor
    // when it is first shown, so answers none.
    std::shared_ptr<EditorState> followNewTab(const TabData &tab);
    // Builds the editor of every pane's selected tab that has none yet.
    void buildShownEditors();
    // The language the tab's editor styles, else the store's for a tab without one yet.
    QString languageOf(KitTabID tab) const;
    // Hands a changed layout to the store and asks for a write.
    void storeLayoutIfChanged();
    void handleTabSelected(const KitTab &tab);
    void handlePaneSplit(KitPaneID newPane);
    std::optional<KitTabID> createClipboardTab(std::optional<KitPaneID> pane);
    void setClipboardTabID(const std::optional<KitTabID> &id);
    void setCSSTheme(const EditorTheme &theme);
    // Creates the kit tab of a store tab, with its editor when it is selected (and tabs are not
    // being added in a batch); none when the kit creates no tab.
    std::optional<KitTabID> openEditorTab(const TabData &tab, std::optional<KitPaneID> pane, bool select);
    void dropEditorTab(KitTabID tab);
    std::optional<KitTab> focusedTab() const;
    // The focused tab with its store id and editor, when it is a text tab.
    struct FocusedText
    {
        KitTabID kitID;
        QUuid storeID;
        EditorState *state = nullptr;
    };
    std::optional<FocusedText> focusedText() const;

    void saveFocusedTab(bool (TabStore::*save)(const QUuid &));
    // Opens or selects the file's tab; the reason for the user when it cannot be opened. A tab
    // opened without `select` goes behind the selected one, as received tabs do.
    std::optional<QString> openOneFile(const QUrl &url, bool select = true);
    // Opens the queued files for about a frame's time, then leaves the rest to the next turn.
    void openNextFiles();
    // Names the files that could not be opened in one alert.
    void reportUnopenedFiles(const QList<QUrl> &failed, const QStringList &reasons);
    // After a save: the kit tab's title and dirty mark, the watch and the editor's language.
    void refreshAfterSave(const QUuid &storeID);
    void updateKitTab(KitTabID kitID, const TabData &tab);
    // Takes the store's language into the tab's editor; answers whether it changed.
    bool applyLanguage(KitTabID kitID, const QString &language);
    // A tab's new language: its editor's highlighting and spell checking, its preview (closed
    // when it is no longer Markdown) and the Markdown state the shell shows.
    void followLanguage(KitTabID kitID, const QString &language);
    // Replaces the editor's whole text, which cannot be undone; the caret keeps its offset,
    // cut to the new text, and any selection collapses.
    void replaceEditorText(EditorState &state, const TabText &text);
    // The tab's file is there but is no text it can hold: the tab keeps its text, and the user
    // is told why, once until the file reads as text again.
    void tellFileIsNotText(const QUuid &storeID, const QString &tabName, const QString &reason);

    void togglePlainText(const QUuid &storeID, bool isForced);
    void setPinned(KitTabID kitID, bool pinned);

    TabStore &m_tabStore;
    SettingsStore &m_settings;
    NotificationCenter &m_notifications;
    Scheduler &m_scheduler;
    Alerts &m_alerts;
    ScopedFileAccess &m_fileAccess;
    CloudSyncService &m_cloudSync;
    ClipboardService &m_clipboard;
    Workspace &m_workspace;
    RecentDocuments &m_recentDocuments;
    SyntaxHighlightEngine &m_highlightEngine;
    SpellChecker &m_spellChecker;

    // Each file tab's file is watched for changes made outside.
    TabFileWatches m_fileWatches;
    MarkdownPreviewManager m_previewManager;
    std::unique_ptr<KitController> m_controller;

    EditorTabMaps m_maps;
    std::optional<KitTabID> m_clipboardTabID;
    bool m_isRemovingClipboardTab = false;
    bool m_isClosingConfirmedTab = false;
    std::optional<KitTabID> m_previousPanelryTabID;
    bool m_isRestoringLayout = false;
    QString m_focusedTabTitle;
    // While the restored tabs, or a batch of opened files, are added; selecting them then
    // builds no editor.
    bool m_isAddingTabs = false;
    // Set once the restored layout is in place; layout changes before are the restore's own.
    bool m_isTrackingLayout = false;
    qint64 m_previewRevision = 0;
    EditorTheme m_cssTheme;
    // The "clipboardEnabled" value the clipboard tab and polling were last brought in line with.
    bool m_appliedClipboardEnabled = false;
    // Files handed over in a large batch, still to open, and those of the batch that failed.
    QList<QUrl> m_filesToOpen;
    QList<QUrl> m_unopenedFiles;
    QStringList m_unopenedReasons;
    WorkItemPtr m_nextFilesToOpen;
    // The tab of the last file opened (or found open), which a batch selects at its end.
    std::optional<KitTabID> m_lastFileOpened;
    // A tab's name and dirty flag before the editor's change that handleTextChange() follows.
    struct TabTitle
    {
        QString name;
        bool isDirty = false;
    };
    QHash<QUuid, TabTitle> m_titlesBeforeChange;
    // The file tabs whose file became something they cannot hold, and whose users were told.
    QSet<QUuid> m_tabsToldFileIsNotText;
};

} // namespace quillet
