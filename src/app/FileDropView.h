#pragma once

#include <QWidget>

namespace quillet {

class NotificationCenter;

// The editor window's content container. Files and folders dropped on any part of the editor
// that does not take drops itself come here, and are announced with "editorTextViewFileDrop"
// (the editor opens them as tabs). Text and web addresses are refused.
class FileDropView final : public QWidget
{
    Q_OBJECT

public:
    explicit FileDropView(NotificationCenter &notifications, QWidget *parent = nullptr);

    // Fills the container with the view, which resizes with it.
    void setContentView(QWidget *view);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    NotificationCenter &m_notifications;
};

} // namespace quillet
