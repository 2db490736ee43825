/*
 * Shows the store's file tree and turns clicks on its rows into actions. Expansion flows both
 * ways: the view's expanded and collapsed signals write to the store, and the store's expanded
 * paths reopen folders after a reload and whenever rows come in. A double click on a file goes
 * through openRow, which passes it to onFileSelected, hands it to the default application or
 * refuses it with an alert. The context menu acts on the row under the pointer through the
 * workspace.
 */
#include "browser/FileBrowserOutlineView.h"

#include "browser/FileNode.h"
#include "browser/FileOpenRules.h"
#include "browser/FileTreeModel.h"
#include "browser/FileTreeStore.h"
#include "editor/theme/EditorTheme.h"
#include "platform/core/Strings.h"
#include "platform/desktop/Alerts.h"
#include "platform/files/Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeDatabase>
#include <QPointer>
#include <QTreeView>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The kind of the file as the desktop names it, with its type: "Tar archive, application/x-tar".
QString kindOfFile(const QString &filePath)
{
    // Made at the first call and kept, so that later alerts do not set it up again.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(filePath);
    return type.comment().isEmpty() ? type.name() : QStringLiteral("%1, %2").arg(type.comment(), type.name());
}

} // namespace

FileBrowserOutlineView::FileBrowserOutlineView(FileTreeStore &store, Workspace &workspace, Alerts &alerts,
                                               QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_workspace(workspace)
    , m_alerts(alerts)
    , m_model(new FileTreeModel(store, this))
    , m_treeView(new QTreeView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_treeView);

    m_treeView->setObjectName(QStringLiteral("fileBrowserTree"));
    // Set before the rowsInserted slot below is connected. Qt calls slots in the order of their
    // connection, so the view already knows the new rows when that slot expands them.
    m_treeView->setModel(m_model);
    m_treeView->header()->hide();
    m_treeView->setIndentation(14);
    // Equal rows let the view skip measuring every row of a folder with thousands of entries.
    m_treeView->setUniformRowHeights(true);
    m_treeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Cutting the middle keeps both the start of a long name and its extension in sight, as there
    // is no horizontal scroll bar to reach the rest.
    m_treeView->setTextElideMode(Qt::ElideMiddle);
    m_treeView->setFrameShape(QFrame::NoFrame);
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Makes the view emit customContextMenuRequested instead of handling the menu itself.
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // A double click on a folder toggles it through the view's own handling.
    m_treeView->setExpandsOnDoubleClick(true);

    // Sent for folders too, but openRow ignores those, so a double click on a folder only toggles
    // it.
    connect(m_treeView, &QTreeView::doubleClicked, this, &FileBrowserOutlineView::openRow);
    connect(m_treeView, &QTreeView::customContextMenuRequested, this, &FileBrowserOutlineView::showContextMenu);
    connect(m_treeView, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        // The view lists a folder itself only when it is laid out; right after a reload it
        // merely records the expansion.
        if (m_model->canFetchMore(index))
            m_model->fetchMore(index);
        // Runs for folders expanded in code as well, not just by the user; the path is then one
        // the store already remembered.
        if (const FileNode *node = FileTreeModel::node(index))
            m_store.setExpanded(node->url.toLocalFile(), true);
    });
    connect(m_treeView, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (const FileNode *node = FileTreeModel::node(index))
            m_store.setExpanded(node->url.toLocalFile(), false);
    });

    // Folders are listed in the background: remembered folders open as their rows come in.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        // Works level by level. With a and a/b remembered, the arrival of a expands it, which
        // fetches its entries, and the arrival of b runs this slot again and expands b in turn.
        const QSet<QString> &expanded = m_store.expandedPaths();
        for (int row = first; row <= last && !expanded.isEmpty(); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            const FileNode *node = FileTreeModel::node(index);
            if (node && node->isDirectory && expanded.contains(node->url.toLocalFile()) && !m_treeView->isExpanded(index))
                m_treeView->expand(index);
        }
    });

    // Serves a tree used on its own. The sidebar puts its own callback in this place and calls
    // reloadKeepingExpansion from there.
    m_store.onTreeChanged = [self = QPointer(this)] {
        if (self)
            self->reloadKeepingExpansion();
    };
}

FileBrowserOutlineView::~FileBrowserOutlineView() = default;

void FileBrowserOutlineView::applyTheme(const EditorTheme &theme)
{
    // The rows' colour goes to the model as well as into the palette below, so both must be set at
    // each theme change.
    m_model->setForeground(theme.foreground);
    QPalette palette = m_treeView->palette();
    palette.setColor(QPalette::Base, theme.background);
    palette.setColor(QPalette::Window, theme.background);
    palette.setColor(QPalette::Text, theme.foreground);
    // The selection looks the same whether or not the tree has the focus.
    QColor selection = theme.foreground;
    // A thin veil of the text colour stands out on dark and light backgrounds alike, and the text
    // stays readable on it in its usual colour.
    selection.setAlphaF(0.12f);
    palette.setColor(QPalette::Active, QPalette::Highlight, selection);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, selection);
    palette.setColor(QPalette::Active, QPalette::HighlightedText, theme.foreground);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, theme.foreground);
    m_treeView->setPalette(palette);
}

void FileBrowserOutlineView::reloadKeepingExpansion()
{
    // Copied first: the reset collapses every row, and the set must not follow that.
    const QSet<QString> expanded = m_store.expandedPaths();
    m_model->reload();
    // Reopens what is listed already; folders whose entries arrive later are opened by the
    // rowsInserted slot.
    restoreExpandedItems(expanded);
}

// Walks down from the top and enters remembered folders only. One below a folder that is not
// remembered is therefore not reached: with /r/a/b in the set but not /r/a, both stay closed.
void FileBrowserOutlineView::restoreExpandedItems(const QSet<QString> &paths)
{
    if (paths.isEmpty())
        return;
    const std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        for (int row = 0; row < m_model->rowCount(parent); ++row) {
            const QModelIndex index = m_model->index(row, 0, parent);
            const FileNode *node = FileTreeModel::node(index);
            if (!node || !node->isDirectory || !paths.contains(node->url.toLocalFile()))
                continue;
            if (!m_treeView->isExpanded(index))
                m_treeView->expand(index);
            // Follows the expansion, which may have just fetched this folder's rows. If they are
            // still being listed, the loop finds none and ends.
            visit(index);
        }
    };
    // The invalid index stands for the top level of the model.
    visit({});
}

// Opens the file of a row. The name is checked before anything else, because each of the later
// choices works with the decoded path.
void FileBrowserOutlineView::openRow(const QModelIndex &index)
{
    const FileNode *node = FileTreeModel::node(index);
    if (!node || node->isDirectory)
        return;
    // This is the decoded name. On a UTF-8 system a lone byte 0xE9 decodes to the replacement
    // mark, which encodes back to the three bytes EF BF BD, so the comparison below fails for such
    // a file.
    const QString path = node->url.toLocalFile();
    // Such a name shows with replacement marks, and the decoded path names another file (or
    // none): neither the editor, which saves by that path, nor the checks below could find it.
    if (QFile::encodeName(path) != node->localPath()) {
        Alerts::Alert alert;
        alert.style = Alerts::Style::Warning;
        alert.messageText = Strings::format("alert.file_open.title", node->name);
        alert.informativeText = Strings::text("file_browser.name_not_utf8");
        m_alerts.runModal(alert);
        return;
    }
    switch (FileOpenRules::decide(path)) {
    case FileOpenRules::Opening::InEditor:
        // The callback is optional; while none is set, a double click on such a file does nothing.
        if (onFileSelected)
            onFileSelected(node->url);
        break;
    case FileOpenRules::Opening::InDefaultApplication:
        // A failure is reported through a callback that may run after this widget is gone, hence
        // the QPointer. The path is captured by value so that the report does not depend on the
        // node, which a reload may replace.
        m_workspace.openInDefaultApplication(node->url,
                                             [self = QPointer(this), path](const Workspace::OpenFailure &failure) {
                                                 if (self)
                                                     self->reportNotOpened(path, failure);
                                             });
        break;
    case FileOpenRules::Opening::Refused:
        refuseToLaunch(path);
        break;
    }
}

void FileBrowserOutlineView::refuseToLaunch(const QString &filePath)
{
    Alerts::Alert alert;
    alert.style = Alerts::Style::Warning;
    alert.messageText = Strings::format("file_browser.refused_title", QFileInfo(filePath).fileName());
    alert.informativeText = Strings::text("file_browser.refused_message");
    m_alerts.runModal(alert);
}

void FileBrowserOutlineView::reportNotOpened(const QString &filePath, const Workspace::OpenFailure &failure)
{
    Alerts::Alert alert;
    alert.style = Alerts::Style::Warning;
    alert.messageText = Strings::format("alert.file_open.title", QFileInfo(filePath).fileName());
    // The last two kinds name the file's type because it helps to tell what is lacking; the exit
    // status is shown for Failed alone.
    switch (failure.kind) {
    case Workspace::OpenFailure::Kind::NoLauncher:
        alert.informativeText = Strings::text("file_browser.no_launcher");
        break;
    case Workspace::OpenFailure::Kind::NoApplication:
        alert.informativeText = Strings::format("file_browser.no_application", kindOfFile(filePath));
        break;
    case Workspace::OpenFailure::Kind::Failed:
        alert.informativeText = Strings::format("file_browser.open_failed", kindOfFile(filePath),
                                                  QString::number(failure.exitStatus));
        break;
    }
    m_alerts.runModal(alert);
}

// Leaves the menu empty when the index has no node, as for a click below the last row;
// showContextMenu relies on that to show nothing.
void FileBrowserOutlineView::fillContextMenu(QMenu &menu, const QModelIndex &index)
{
    menu.clear();
    const FileNode *node = FileTreeModel::node(index);
    if (!node)
        return;
    // Copied, because the tree can be reloaded while the menu is open and the actions must not
    // reach into a node that is gone.
    const QUrl url = node->url;
    menu.addAction(Strings::text("file_browser.reveal_in_finder"), this,
                   [this, url] { m_workspace.revealInFileManager(url); });
    menu.addAction(Strings::text("file_browser.copy_path"), this,
                   [this, url] { m_workspace.copyText(url.toLocalFile()); });
}

void FileBrowserOutlineView::showContextMenu(const QPoint &position)
{
    QMenu menu(this);
    // The position is in the viewport's coordinates, which indexAt expects; for the same reason
    // the viewport, not the tree view, maps it to the screen below.
    fillContextMenu(menu, m_treeView->indexAt(position));
    // exec returns only once the menu is closed, so a menu on the stack lives long enough and
    // takes its actions with it.
    if (!menu.isEmpty())
        menu.exec(m_treeView->viewport()->mapToGlobal(position));
}

} // namespace quillet
