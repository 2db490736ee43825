#pragma once

#include "fakes/FakeClipboardService.h"
#include "fakes/FakeHighlightEngine.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakeMarkdownPreview.h"
#include "fakes/FakeSpellChecker.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/TabStoreHarness.h"
#include "model/SettingsStore.h"
#include "platform/files/RecentDocuments.h"
#include "workspace/EditorCoordinator.h"
#include "workspace/PanelryRootView.h"

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace quillet::test {

// Layout nodes as a session file holds them.
LayoutNode paneNode(const QList<QUuid> &ids, std::optional<QUuid> selected = std::nullopt, bool hasClipboard = false);
LayoutNode splitNode(const QString &orientation, double position, LayoutNode first, LayoutNode second);

// An editor coordinator over a real kit and a real tab store in a temporary folder, with fakes
// for alerts, highlighting, the clipboard history, the desktop and the Markdown renderer, on
// fake time. A test writes the session of an earlier run (or none), changes settings, then
// builds the coordinator with its root view in a window.
//
// After every test the coordinator's three maps must agree with each other, with the kit and
// with the tab store.
class CoordinatorFixture : public ::testing::Test
{
public:
    // A scratch tab as an earlier run stored it.
    static TabData scratch(const QString &name, const QString &content = {}, const QString &language = QStringLiteral("plain"));

protected:
    CoordinatorFixture();
    ~CoordinatorFixture() override;
    void TearDown() override;

    void writeSession(const QList<TabData> &tabs, std::optional<QUuid> selected = std::nullopt,
                      std::optional<LayoutNode> layout = std::nullopt);

    // Builds the tab store, the coordinator and its root view (over the given scheduler, else
    // fake time) and runs what the coordinator deferred to the next turn.
    EditorCoordinator &build(Scheduler *scheduler = nullptr, bool runDeferred = true);
    // Ends the run (layout and session saved as at quitting) and builds everything again from
    // the session file, as the next launch would.
    EditorCoordinator &relaunch();
    // Builds everything again from the session file as it is, as a launch after a crash would:
    // nothing is saved first and pending saves are lost.
    EditorCoordinator &relaunchAfterCrash();
    // Shows the window active, so keyboard focus can be checked.
    void show(int width = 900, int height = 700);

    KitController &kit() { return coordinator->controller(); }
    KitTabID kitID(const QUuid &storeID) const { return coordinator->tabIDMap().value(storeID); }
    // The tab's text view, its editor built as showing the tab builds it.
    EditorTextView *view(const QUuid &storeID) const;
    QUuid storeID(KitTabID kitID) const { return coordinator->reverseMap().value(kitID); }
    const TabData *storeTab(const QUuid &id) const { return store->tab(id); }
    // The tab shown by a kit tab: the store tab's name, "Clipboard", or "?".
    QString nameOf(KitTabID tab) const;
    // The kit's pane tree in one line, as describe() writes it, with store names.
    QString layout() const;
    // The name of the tab whose content holds the keyboard focus; "" when none does.
    QString focusedTab() const;
    QStringList titles(KitPaneID pane) const;
    // Notifications of that name posted since the last call.
    QList<Notification> takePosted(const QString &name);

    // The maps agree with each other, the kit and the tab store: every kit tab but the
    // clipboard tab shows a store tab, and every store tab is shown.
    void expectMapsConsistent() const;

    TabStoreHarness files;
    FakeLoginItem loginItem;
    SettingsStore settings;
    FakeHighlightEngine engine;
    FakeClipboardService clipboard;
    FakeWorkspace workspace;
    RecentDocuments recentDocuments;
    FakeMarkdownRenderer renderer;
    FakeSpellChecker spellChecker;
    // Set before build() to preview with the application's renderer and view.
    MarkdownRenderer *realRenderer = nullptr;
    MarkdownPreviewViewFactory realPreviewView;
    std::unique_ptr<TabStore> store;
    std::unique_ptr<EditorCoordinator> coordinator;
    QWidget *window = nullptr;
    PanelryRootView *root = nullptr;
    QList<FakePreviewView *> previewViews;

private:
    QObject m_observerOwner;
    QList<Notification> m_posted;
};

} // namespace quillet::test
