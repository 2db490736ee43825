#pragma once

#include "platform/files/Workspace.h"

#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class QMenu;
class QModelIndex;
class QTreeView;

namespace quillet {

class Alerts;
class FileTreeModel;
class FileTreeStore;
struct EditorTheme;

// The sidebar's tree: one row per file or folder of the store's root, folders listed when first
// expanded, expanded folders opened again after every reload. A double click opens a text file
// as a tab (through onFileSelected) and hands any other file to its default application, unless
// the desktop would run it; an alert says so when the desktop did not open it (no application
// for its type). The context menu shows a row in the file manager or copies its path.
class FileBrowserOutlineView final : public QWidget
{
    Q_OBJECT

public:
    FileBrowserOutlineView(FileTreeStore &store, Workspace &workspace, Alerts &alerts, QWidget *parent = nullptr);
    ~FileBrowserOutlineView() override;

    // Opens a text file in the editor.
    std::function<void(const QUrl &)> onFileSelected;

    void applyTheme(const EditorTheme &theme);
    // Shows the store's tree anew and expands the folders the user left expanded (those not
    // listed yet open as their rows arrive).
    void reloadKeepingExpansion();
    // Expands, from the top row down, every folder whose path is in the set; folders revealed by
    // an expansion are visited in turn, so remembered sub-folders open again too.
    void restoreExpandedItems(const QSet<QString> &paths);

    // What a double click on the row does.
    void openRow(const QModelIndex &index);
    // The context menu of the row; empty below the rows.
    void fillContextMenu(QMenu &menu, const QModelIndex &index);

    QTreeView *treeView() const { return m_treeView; }

private:
    void showContextMenu(const QPoint &position);
    void refuseToLaunch(const QString &filePath);
    void reportNotOpened(const QString &filePath, const Workspace::OpenFailure &failure);

    FileTreeStore &m_store;
    Workspace &m_workspace;
    Alerts &m_alerts;
    FileTreeModel *m_model = nullptr;
    QTreeView *m_treeView = nullptr;
};

} // namespace quillet
