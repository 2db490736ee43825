#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QSystemTrayIcon;

namespace quillet {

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

private:
    void setupEditorWindow();
    void setupStatusItem();
    void showEditorWindow();
    void toggleEditorWindow();
    void registerHotkeys();

    QPointer<QWidget> m_window;
    QSystemTrayIcon *m_statusItem = nullptr;
    bool m_terminated = false;
};

} // namespace quillet
