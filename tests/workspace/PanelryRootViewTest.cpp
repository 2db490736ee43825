// What the editor area shows for each tab and pane, and how it follows the coordinator.
#include "clipboard/tab/ClipboardTabView.h"
#include "editor/view/EditorContentView.h"
#include "editor/view/EditorTextView.h"
#include "fakes/CoordinatorFixture.h"
#include "fakes/QStringPrinter.h"
#include "model/CloudTabRecord.h"
#include "model/PaneNodeData.h"
#include "model/SplitNodeData.h"
#include "platform/core/NotificationNames.h"
#include "workspace/EditorState.h"
#include "workspace/TabContentView.h"

#include <QLabel>
#include <QSplitter>

using namespace quillet;
using namespace quillet::test;

namespace {

class PanelryRootViewTest : public CoordinatorFixture
{
protected:
    // Without a clipboard tab the panes hold just the tabs a test writes. The switch has to be set
    // before build(), and a test that wants the clipboard turns it on again first.
    void SetUp() override { settings.setClipboardEnabled(false); }

    // Pane 0: A (plain) and M (Markdown), M selected; pane 1: B. The keyboard in A's pane.
    void buildTwoPanes()
    {
        a = scratch(QStringLiteral("A"), QStringLiteral("alpha"));
        m = scratch(QStringLiteral("M"), QStringLiteral("# M"), QStringLiteral("markdown"));
        b = scratch(QStringLiteral("B"), QStringLiteral("beta"));
        // M is both the session's active tab and the selection of pane 0, so the tests start with
        // M focused, A behind it and B in front in the other pane.
        writeSession({a, m, b}, m.id,
                     splitNode(QStringLiteral("horizontal"), 0.5, paneNode({a.id, m.id}, m.id), paneNode({b.id}, b.id)));
        build();
    }

    // Looks the view up anew on each call. It can be null, which is why the tests assert on it
    // before using it.
    TabContentView *content(const QUuid &id) const { return root->tabContent(kitID(id)); }

    // The three tabs are filled by buildTwoPanes() and are blank until then; their ids are the
    // keys for content(), view() and kitID().
    TabData a;
    TabData m;
    TabData b;
};

TEST_F(PanelryRootViewTest, EachTabShowsItsEditorOnceShownAndEachPaneItsSelectedTab)
{
    buildTwoPanes();
    // M and B are each in front in their pane, so both have an editor right after the launch,
    // without being selected by the test.
    for (const QUuid &id : {m.id, b.id}) {
        ASSERT_NE(content(id), nullptr);
        EXPECT_EQ(content(id)->mode(), TabContentView::Mode::Editor);
        EXPECT_TRUE(content(id)->isAncestorOf(view(id)));
    }
    // The selected tab of every pane, not only of the focused one.
    EXPECT_TRUE(content(m.id)->isSelected());
    EXPECT_TRUE(content(b.id)->isSelected());
    EXPECT_FALSE(content(a.id)->isSelected());

    // A tab behind another has no editor until it is first shown, and then its own text.
    ASSERT_NE(content(a.id), nullptr);
    // None means not shown yet. It differs from NotFound, which is for a tab in front that has no
    // editor to show.
    EXPECT_EQ(content(a.id)->mode(), TabContentView::Mode::None);
    EXPECT_EQ(coordinator->editorState(kitID(a.id)), nullptr);
    // Selecting the tab is what makes its editor; the checks after it find the view inside the
    // tab's content and filled with the stored text.
    kit().selectTab(kitID(a.id));
    EXPECT_EQ(content(a.id)->mode(), TabContentView::Mode::Editor);
    ASSERT_NE(coordinator->editorState(kitID(a.id)), nullptr);
    EXPECT_TRUE(content(a.id)->isAncestorOf(coordinator->editorState(kitID(a.id))->textView()));
    EXPECT_EQ(coordinator->editorState(kitID(a.id))->textView()->text(), QStringLiteral("alpha"));
    // Shown once, it keeps its editor behind others.
    kit().selectTab(kitID(m.id));
    EXPECT_NE(coordinator->editorState(kitID(a.id)), nullptr);
    expectMapsConsistent();
}

TEST_F(PanelryRootViewTest, ATabWithoutEditorShowsTabNotFound)
{
    buildTwoPanes();
    // Made directly in the kit, so no stored tab stands behind it and the coordinator has no
    // editor for it.
    const KitTabID stray = *kit().createTab(KitNewTab(QStringLiteral("Stray")));
    TabContentView *shown = root->tabContent(stray);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->mode(), TabContentView::Mode::NotFound);
    const QList<QLabel *> labels = shown->findChildren<QLabel *>();
    // Exactly one label: the message stands alone. The check also has to come before constFirst(),
    // which needs a list that is not empty.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.constFirst()->text(), QStringLiteral("Tab not found"));
    EXPECT_EQ(labels.constFirst()->alignment(), Qt::AlignCenter);
    // A tab with nothing behind it can still be closed by the user.
    EXPECT_TRUE(kit().closeTab(stray));
}

TEST_F(PanelryRootViewTest, APaneWithoutTabsSaysSo)
{
    const TabData only = scratch(QStringLiteral("Only"));
    writeSession({only}, only.id);
    build();
    // Closing the session's one tab leaves its pane open but empty.
    coordinator->closeFocusedTab();
    bool found = false;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        // This test never shows the window, so isVisible() would be false for every label.
        // isVisibleTo() asks instead whether the label would be seen if the root were.
        if (label->text() == QStringLiteral("No open tabs") && label->isVisibleTo(root))
            found = true;
    }
    EXPECT_TRUE(found);
}

TEST_F(PanelryRootViewTest, ThePreviewAppearsBesideTheEditorOnceItHasAPage)
{
    buildTwoPanes();
    // The renderer gives no page at first, so the preview is switched on with nothing to show yet.
    renderer.makesPages = false;
    coordinator->togglePreview();
    // Being previewed and showing a preview are two things: the manager already counts M as
    // previewing while its content is still the editor alone.
    EXPECT_TRUE(coordinator->previewManager().isPreviewing(kitID(m.id)));
    EXPECT_EQ(content(m.id)->mode(), TabContentView::Mode::Editor);

    renderer.makesPages = true;
    // Now a page is made. The render is called by hand here, and the revision is bumped after it
    // so that the views look for the page again.
    coordinator->previewManager().render(kitID(m.id), QStringLiteral("# M"), std::nullopt, coordinator->cssTheme(), {});
    coordinator->bumpPreviewRevision();
    ASSERT_EQ(content(m.id)->mode(), TabContentView::Mode::EditorWithPreview);
    ASSERT_EQ(previewViews.size(), 1);
    // The fake renderer puts "<page>" before the source, so "# M" arrives as "<page># M" and shows
    // that M's own text was rendered.
    EXPECT_EQ(previewViews.constFirst()->shownHTML, QStringLiteral("<page># M"));
    // A scratch tab has no folder for the page's links.
    EXPECT_EQ(previewViews.constFirst()->shownBaseURL, std::nullopt);
    EXPECT_EQ(previewViews.constFirst()->minimumWidth(), TabContentView::kMinimumSideWidth);
    // Editor and preview have the same least width, so the divider cannot squeeze either of them
    // below it.
    EXPECT_EQ(coordinator->editorState(kitID(m.id))->contentView()->minimumWidth(), TabContentView::kMinimumSideWidth);
    // A widget placed in a QSplitter has the splitter as its parent; the cast gives null if the
    // preview sits anywhere else.
    auto *splitter = qobject_cast<QSplitter *>(previewViews.constFirst()->parentWidget());
    ASSERT_NE(splitter, nullptr);
    // Index 0 is the first side, so the editor comes before the preview.
    EXPECT_EQ(splitter->widget(0), coordinator->editorState(kitID(m.id))->contentView());

    coordinator->togglePreview();
    EXPECT_EQ(content(m.id)->mode(), TabContentView::Mode::Editor);
    // The editor has to survive the removal of the splitter and be back under the tab's content.
    EXPECT_TRUE(content(m.id)->isAncestorOf(view(m.id)));
}

TEST_F(PanelryRootViewTest, SelectingATabPostsItsMarkdownStateOnce)
{
    buildTwoPanes();
    // Empties what the launch has posted, so the counts below cover the selections alone.
    takePosted(notifications::markdownStateChanged);
    kit().selectTab(kitID(a.id));
    QList<Notification> posted = takePosted(notifications::markdownStateChanged);
    // One selection, one post. A second post for the same change would fail here even if it
    // carried the right value.
    ASSERT_EQ(posted.size(), 1);
    EXPECT_FALSE(posted.constFirst().userInfo.value(QStringLiteral("isMarkdown")).toBool());

    kit().selectTab(kitID(m.id));
    posted = takePosted(notifications::markdownStateChanged);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_TRUE(posted.constFirst().userInfo.value(QStringLiteral("isMarkdown")).toBool());

    // Selected again while in front: nothing changes for the view.
    kit().selectTab(kitID(m.id));
    EXPECT_TRUE(takePosted(notifications::markdownStateChanged).isEmpty());
}

TEST_F(PanelryRootViewTest, UpdatesElsewhereLeaveTheKeyboardWhereTheUserIs)
{
    buildTwoPanes();
    // A widget gets the keyboard focus only in a window that is shown, so this test needs a real
    // show().
    show();
    kit().selectTab(kitID(b.id));
    ASSERT_EQ(focusedTab(), QStringLiteral("B"));

    // Changes to the other pane's tabs and to every editor: the focus stays in B.
    store->mergeCloudTab(CloudTabRecord{a.id, QStringLiteral("A"), QStringLiteral("alpha from afar"), QStringLiteral("plain"),
                                        false, Timestamp(900000000.0)});
    coordinator->bumpPreviewRevision();
    settings.setWordWrap(false);
    settings.setShowLineNumbers(false);
    coordinator->togglePreview();
    // Keep brings A to the front of its own pane and leaves the focus in B's; the same call
    // without it, further down, moves the focus.
    kit().selectTab(kitID(a.id), KitFocus::Keep);
    EXPECT_EQ(focusedTab(), QStringLiteral("B"));

    // A selection in the focused pane takes the keyboard with it.
    kit().selectTab(kitID(m.id));
    EXPECT_EQ(focusedTab(), QStringLiteral("M"));
    EXPECT_TRUE(view(m.id)->hasFocus());
}

TEST_F(PanelryRootViewTest, TheClipboardTabShowsItsViewWithTheThemeAndSelection)
{
    settings.setClipboardEnabled(true);
    writeSession({scratch(QStringLiteral("A"))});
    build();
    // The id is optional and is set here because the clipboard was enabled before build().
    TabContentView *shown = root->tabContent(*coordinator->clipboardTabID());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->mode(), TabContentView::Mode::Clipboard);
    ASSERT_NE(shown->clipboardView(), nullptr);
    EXPECT_EQ(shown->clipboardView()->theme(), coordinator->cssTheme());
    // Relies on the text tab coming before the clipboard tab in the kit's list.
    const KitTabID textTab = kit().allTabIDs().constFirst();
    kit().selectTab(textTab);
    // The clipboard view is told when its tab goes behind another and when it comes back, not just
    // when it is first shown.
    EXPECT_FALSE(shown->clipboardView()->isSelected());
    kit().selectTab(*coordinator->clipboardTabID());
    EXPECT_TRUE(shown->clipboardView()->isSelected());
}

TEST_F(PanelryRootViewTest, TheEditorAreaTakesTheThemeColours)
{
    // Set before the launch, so the colours are there when the views are made.
    engine.colors = {true, QColor(30, 30, 40), QColor(220, 220, 220)};
    buildTwoPanes();
    EXPECT_EQ(root->palette().color(QPalette::Window), QColor(30, 30, 40));
    EXPECT_EQ(root->palette().color(QPalette::WindowText), QColor(220, 220, 220));
    // Base is the role a text view paints its background with, so the editor matches the area
    // around it.
    EXPECT_EQ(view(a.id)->palette().color(QPalette::Base), QColor(30, 30, 40));
}

} // namespace
