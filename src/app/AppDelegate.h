#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QSystemTrayIcon;

namespace quillet {

class EditorCoordinator;

// Owns the application's windows and tray item, and runs the start-up and shut-down steps.
class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // Saves everything before the process ends; runs once, from QCoreApplication::aboutToQuit.
    void applicationWillTerminate();
    // A later launch without files: shows the editor window.
    void applicationShouldHandleReopen();

    QWidget *editorWindow() const { return m_window; }
    EditorCoordinator *editorCoordinator() const { return m_editorCoordinator.get(); }

private:
    void setupEditorWindow();
    void setupStatusItem();
    void showEditorWindow();
    void toggleEditorWindow();
    void registerHotkeys();
    void openRequestedFiles(const QStringList &paths);

    std::unique_ptr<EditorCoordinator> m_editorCoordinator;
    QPointer<QWidget> m_window;
    QSystemTrayIcon *m_statusItem = nullptr;
    bool m_terminated = false;
};

} // namespace quillet
