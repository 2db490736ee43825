/*
 * Builds a tab store, an editor coordinator and a window around its root view, and rebuilds all of
 * them over the same files to act out another launch. build() makes them in that order because
 * each refers to the one before, and both the destructor and relaunchAfterCrash() take them down
 * in reverse. The query methods go through the coordinator's maps to turn kit ids into store
 * names, so tests can compare plain strings. TearDown() and relaunchAfterCrash() both check the
 * maps while the coordinator still exists.
 */
#include "fakes/CoordinatorFixture.h"

#include "KitFixture.h"
#include "editor/view/EditorTextView.h"
#include "model/PaneNodeData.h"
#include "model/SessionData.h"
#include "model/SplitNodeData.h"
#include "platform/core/NotificationNames.h"
#include "workspace/EditorState.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace quillet::test {

LayoutNode paneNode(const QList<QUuid> &ids, std::optional<QUuid> selected, bool hasClipboard)
{
    return LayoutNode::pane(PaneNodeData{ids, selected, hasClipboard});
}

LayoutNode splitNode(const QString &orientation, double position, LayoutNode first, LayoutNode second)
{
    return LayoutNode::split(SplitNodeData{orientation, position, std::move(first), std::move(second)});
}

CoordinatorFixture::CoordinatorFixture()
    : settings({files.defaults, loginItem, files.notifications, files.cloudSync})
{
    settings.setAppearanceOverride(QStringLiteral("light"));
    for (const QString &name : {QString(notifications::markdownStateChanged), QString(notifications::clipboardTabSelected)}) {
        // Only these two names are recorded, so takePosted() returns an empty list for any other
        // name.
        files.notifications.addObserver(name, &m_observerOwner, [this](const Notification &n) { m_posted.append(n); });
    }
}

CoordinatorFixture::~CoordinatorFixture()
{
    // The window goes first because its root view refers to the coordinator, which in turn refers
    // to the store. If build() was never called, all three are null and these lines do nothing.
    delete window;
    coordinator.reset();
    store.reset();
}

void CoordinatorFixture::TearDown()
{
    // A test that never called build() has no maps to check.
    if (coordinator)
        expectMapsConsistent();
}

TabData CoordinatorFixture::scratch(const QString &name, const QString &content, const QString &language)
{
    TabData tab = TabStoreHarness::scratchTab(content, name);
    tab.language = language;
    // Kept through the store's detection at launch, which the fake answers with "plain".
    tab.languageLocked = language != QLatin1String("plain");
    return tab;
}

void CoordinatorFixture::writeSession(const QList<TabData> &tabs, std::optional<QUuid> selected,
                                      std::optional<LayoutNode> layout)
{
    SessionData session;
    session.tabs = tabs;
    session.selectedTabID = selected;
    session.layout = std::move(layout);
    files.writeSession(session);
}

EditorCoordinator &CoordinatorFixture::relaunch()
{
    // Both saves need the old coordinator and store, which relaunchAfterCrash() destroys before it
    // builds anew.
    coordinator->saveLayoutState();
    store->saveSession();
    return relaunchAfterCrash();
}

EditorCoordinator &CoordinatorFixture::relaunchAfterCrash()
{
    // TearDown() sees only the last coordinator, so the maps of the run ending here are checked
    // now. This needs an earlier build().
    expectMapsConsistent();
    delete window;
    window = nullptr;
    // Index 0 then means the first fake view of the new run again.
    previewViews.clear();
    coordinator.reset();
    store.reset();
    return build();
}

EditorCoordinator &CoordinatorFixture::build(Scheduler *scheduler, bool runDeferred)
{
    store = files.makeStore();
    Scheduler &used = scheduler ? *scheduler : static_cast<Scheduler &>(files.scheduler);
    coordinator = std::make_unique<EditorCoordinator>(EditorCoordinator::Dependencies{
        *store, settings, files.notifications, used, files.alerts, files.fileAccess, files.cloudSync, clipboard,
        workspace, recentDocuments, engine, realRenderer ? *realRenderer : renderer, spellChecker});
    window = new QWidget();
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    PanelryRootView::Factories factories;
    factories.previewView = [this]() -> MarkdownPreviewView * {
        // Looked up at each call, while realRenderer is bound when the coordinator is constructed.
        // Only fake views are listed in previewViews.
        if (realPreviewView)
            return realPreviewView();
        auto *view = new FakePreviewView();
        previewViews.append(view);
        return view;
    };
    root = new PanelryRootView(*coordinator, factories);
    layout->addWidget(root);
    window->resize(900, 700);
    // Work deferred to a scheduler passed in by the test is not run here; the test has to run it
    // itself.
    if (!scheduler && runDeferred)
        files.scheduler.runDue();
    return *coordinator;
}

void CoordinatorFixture::show(int width, int height)
{
    window->resize(width, height);
    window->show();
    window->activateWindow();
    // A failed ASSERT leaves only this method, so the calling test continues.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

EditorTextView *CoordinatorFixture::view(const QUuid &id) const
{
    // Looking at a tab shows it: a restored tab behind others gets its editor then.
    const EditorState *state = coordinator->editorForShowing(kitID(id));
    return state ? state->textView() : nullptr;
}

QString CoordinatorFixture::nameOf(KitTabID tab) const
{
    // The clipboard tab is in no map, so it is tested before the lookup. An empty clipboardTabID()
    // equals no tab.
    if (tab == coordinator->clipboardTabID())
        return QStringLiteral("Clipboard");
    // value() on a missing key would yield a default id, hence the contains() check first.
    const TabData *record = coordinator->reverseMap().contains(tab) ? store->tab(storeID(tab)) : nullptr;
    return record ? record->name : QStringLiteral("?");
}

QString CoordinatorFixture::layout() const
{
    return describe(coordinator->controller().treeSnapshot(), [this](KitTabID tab) { return nameOf(tab); });
}

QString CoordinatorFixture::focusedTab() const
{
    const KitController &kit = coordinator->controller();
    // Focus may sit on a widget deep inside a tab's content, so the search climbs through the
    // parents until one is a tab's content widget.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        for (const KitTabID tab : kit.allTabIDs()) {
            if (kit.contentWidget(tab) == w)
                return nameOf(tab);
        }
    }
    return {};
}

QStringList CoordinatorFixture::titles(KitPaneID pane) const
{
    QStringList names;
    for (const KitTab &tab : coordinator->controller().tabs(pane))
        names.append(tab.title);
    return names;
}

QList<Notification> CoordinatorFixture::takePosted(const QString &name)
{
    QList<Notification> taken;
    // The index stays put after a removal because the next entry slides into its place. Taking A
    // from A, B, A removes index 0, steps over B, removes index 1 and leaves B.
    for (qsizetype i = 0; i < m_posted.size();) {
        if (m_posted.at(i).name == name)
            taken.append(m_posted.takeAt(i));
        else
            ++i;
    }
    return taken;
}

// Uses EXPECT throughout, so one run reports every disagreement instead of stopping at the first.
void CoordinatorFixture::expectMapsConsistent() const
{
    const EditorTabMaps &maps = coordinator->maps();
    EXPECT_TRUE(maps.isConsistent()) << "tabIDMap, reverseMap and editorStates disagree";
    const KitController &kit = coordinator->controller();
    const QList<KitTabID> kitTabs = kit.allTabIDs();
    for (auto it = maps.reverseMap.cbegin(); it != maps.reverseMap.cend(); ++it) {
        EXPECT_TRUE(kitTabs.contains(it.key())) << "a mapped tab is not in the kit";
        EXPECT_NE(store->tab(it.value()), nullptr) << "a mapped tab is not in the store";
    }
    for (const TabData &tab : store->tabs())
        EXPECT_TRUE(maps.tabIDMap.contains(tab.id)) << "a store tab is in no pane: " << qPrintable(tab.name);
    for (const KitTabID tab : kitTabs) {
        if (tab == coordinator->clipboardTabID()) {
            EXPECT_FALSE(maps.reverseMap.contains(tab)) << "the clipboard tab is mapped";
        } else {
            EXPECT_TRUE(maps.reverseMap.contains(tab)) << "a kit tab has no store tab";
        }
    }
    // The loop above cannot notice a clipboard id whose tab has left the kit, since no kit tab
    // would match it.
    if (const std::optional<KitTabID> clipboard = coordinator->clipboardTabID()) {
        EXPECT_TRUE(kitTabs.contains(*clipboard)) << "the clipboard tab is gone from the kit";
    }
}

} // namespace quillet::test
