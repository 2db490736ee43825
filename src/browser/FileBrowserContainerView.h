#pragma once

#include "browser/FileBrowserServices.h"

#include <QWidget>

#include <optional>

class QLabel;
class QMimeData;
class QPushButton;
class QToolButton;

namespace quillet {

class FileBrowserOutlineView;

// The sidebar: a header with the folder's name and buttons to open another folder or close this
// one, the tree below it, and, while no folder is open, an "Open folder..." button with a hint.
// A folder dragged onto it becomes the root. Follows the appearance setting.
class FileBrowserContainerView final : public QWidget
{
    Q_OBJECT

public:
    explicit FileBrowserContainerView(FileBrowserServices services, QWidget *parent = nullptr);
    ~FileBrowserContainerView() override;

    FileBrowserOutlineView *outlineViewController() const { return m_outline; }
    QLabel *folderLabel() const { return m_folderLabel; }
    QPushButton *emptyStateButton() const { return m_emptyStateButton; }
    QLabel *emptyStateHint() const { return m_emptyStateHint; }
    QWidget *headerView() const { return m_header; }

    void applyTheme();
    void openFolderAction();
    void closeFolderAction();
    void updateEmptyState();
    void handleTreeChanged();

    // The folder a drag carries: its first file, when that is an existing folder.
    static std::optional<QString> droppedFolder(const QMimeData *mime);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layOutEmptyState();
    void elideFolderName();

    FileBrowserServices m_services;
    QWidget *m_header = nullptr;
    QLabel *m_folderLabel = nullptr;
    QToolButton *m_openButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    FileBrowserOutlineView *m_outline = nullptr;
    QPushButton *m_emptyStateButton = nullptr;
    QLabel *m_emptyStateHint = nullptr;
    QString m_folderName;
};

} // namespace quillet
