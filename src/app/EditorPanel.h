#pragma once

#include "platform/scheduling/Debouncer.h"

#include <QMargins>
#include <QSize>
#include <QWidget>

class QMenuBar;

namespace quillet {

class UserDefaults;
class WaylandWindowForwarding;


// The editor window. It opens 500 by 600 at the centre of the screen, or with the frame that an
// earlier run saved under "EditorWindow", in either case made smaller and moved where needed to
// lie whole, with its title bar, within the room the screen has for windows; it cannot be made
// smaller than 320 by 400. Closing it
// only hides it, so it can be shown again. While pinned it stays above other windows. It
// remembers whether it should have a taskbar entry and tells the window manager again before
// each show, since window managers forget that of a hidden window.
class EditorPanel final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize kDefaultSize{500, 600};
    static constexpr QSize kMinimumSize{320, 400};
    // The preferences key of the saved frame.
    static constexpr const char *kFrameAutosaveName = "EditorWindow";
    // Moving or resizing the window writes its frame this long after the last change.
    static constexpr Seconds kFrameSaveDelay{0.5};

    EditorPanel(UserDefaults &defaults, Scheduler &scheduler, QWidget *parent = nullptr);
    ~EditorPanel() override;

    // Titles the window "TITLE — Quillet", or after the application alone for an empty title.
    void setDocumentTitle(const QString &title);
    // Fills the window with the view, which resizes with it.
    void setContentView(QWidget *view);
    QWidget *contentView() const { return m_contentView; }
    // Puts the bar above the content, below the toolbar and the bars added before it.
    void addNoticeBar(QWidget *bar);
    // The main menu, at the top (or in the desktop's global menu).
    void setMenuBar(QMenuBar *menuBar);
    QMenuBar *menuBar() const;
    // The toolbar, above the notice bars.
    void setToolbar(QWidget *toolbar);

    // Centres the window on the primary screen, then takes the frame saved by an earlier run,
    // when there is a usable one; either is cut to the screen it is on, the desktop's frame
    // included, and moved onto it.
    void centreAndRestoreFrame();
    // Writes the frame under "EditorWindow" now (a pending delayed write is dropped).
    void saveFrameNow();

    // Keeps the window above other windows, or lets it take its normal place; a shown window
    // stays shown.
    void setPinned(bool pinned);
    bool isPinned() const;

    // Shows the window in front of the others and asks for the keyboard focus. On Wayland,
    // where the compositor may refuse that to a window behind another application's, the window
    // is shown anew when the request has not brought it forward after a moment.
    void bringToFront();
    // Whether the window is shown behind others and the desktop brought it forward neither on
    // request nor shown anew when it was last asked to (a Wayland compositor that prevents it).
    bool staysBehindOthers() const;

    void setTaskbarEntryShown(bool shown);
    bool isTaskbarEntryShown() const { return m_taskbarEntryShown; }

Q_SIGNALS:
    // The user closed the window (its close button or the window menu); it is hidden, not gone.
    void windowWillClose();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleFrameSave();
    void keepOnScreen();
    // The frame that the desktop puts around the window, as far as it is known.
    QMargins expectedFrameMargins() const;

    UserDefaults &m_defaults;
    Debouncer m_frameSave;
    QWidget *m_contentView = nullptr;
    int m_noticeBarCount = 0;
    bool m_hasToolbar = false;
    bool m_taskbarEntryShown = true;
    // On Wayland only.
    WaylandWindowForwarding *m_waylandForwarding = nullptr;
};

} // namespace quillet
