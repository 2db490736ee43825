#include "search/GlobalSearchController.h"

#include "editor/theme/EditorTheme.h"
#include "model/SettingsStore.h"
#include "platform/core/MainThread.h"
#include "platform/scheduling/Clock.h"
#include "platform/x11/TaskbarEntry.h"
#include "search/GlobalSearchPanel.h"
#include "search/GlobalSearchView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QWidget>

namespace quillet {

namespace {

constexpr double kBorderBlend = 0.18;

QColor blended(const QColor &from, const QColor &towards, double fraction)
{
    const auto mix = [fraction](double a, double b) { return a + (b - a) * fraction; };
    return QColor::fromRgbF(float(mix(from.redF(), towards.redF())), float(mix(from.greenF(), towards.greenF())),
                            float(mix(from.blueF(), towards.blueF())), float(from.alphaF()));
}

} // namespace

GlobalSearchController::GlobalSearchController(SettingsStore &settings, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_ownedView(std::make_unique<GlobalSearchView>())
    , m_contentView(m_ownedView.get())
{
}

GlobalSearchController::~GlobalSearchController()
{
    if (m_parentWindow)
        m_parentWindow->removeEventFilter(this);
}

QWidget *GlobalSearchController::panel() const
{
    return m_panel.get();
}

void GlobalSearchController::toggle(QWidget *window)
{
    if (m_isShown) {
        hide(false);
        return;
    }
    // The click on the search command that took the keyboard from the panel has just closed it.
    if (m_lastResignDismissAt && m_clock.now().secondsSince(*m_lastResignDismissAt) < kReopenDelaySeconds)
        return;
    show(window);
}

void GlobalSearchController::show(QWidget *window)
{
    if (m_parentWindow != window) {
        if (m_parentWindow)
            m_parentWindow->removeEventFilter(this);
        m_parentWindow = window;
        if (window)
            window->installEventFilter(this);
    }
    if (!m_panel)
        makePanel();
    applyTheme();
    m_isShown = true;
    // A tool window for the editor window: the window manager keeps it above the window. The
    // panel is not the window's child widget, so it lives as long as the controller.
    if (window && window->windowHandle()) {
        m_panel->winId();
        m_panel->windowHandle()->setTransientParent(window->windowHandle());
    }
    // Part of the editor window, not an application of its own in the taskbar.
    m_panel->winId();
    TaskbarEntry::setShown(m_panel->windowHandle(), false);
    place();
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    m_contentView->prepareForShow();
}

void GlobalSearchController::hide(bool dueToResign)
{
    if (!m_isShown || !m_panel)
        return;
    m_isShown = false;
    m_panelHasKey = false;
    if (dueToResign)
        m_lastResignDismissAt = m_clock.now();
    m_panel->hide();
    // Losing the keyboard to another window leaves the keyboard there.
    if (!dueToResign && m_parentWindow && m_parentWindow->isVisible())
        m_parentWindow->activateWindow();
}

void GlobalSearchController::makePanel()
{
    m_panel = std::make_unique<GlobalSearchPanel>(m_ownedView.release());
    m_panel->resize(kPanelWidth, kPanelHeight);
    // Qt counts a tool window as active while its parent is, so the panel's own activation
    // state does not tell when the user went back to the editor: follow the focus window.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        requireMainThread("GlobalSearchController: the keyboard moved");
        if (!m_isShown || !m_panel)
            return;
        // A menu opened from the panel holds the keyboard only while it is open: the panel has
        // not lost it to another window.
        if (focused && focused->type() == Qt::Popup)
            return;
        if (focused && focused == m_panel->windowHandle())
            m_panelHasKey = true;
        else if (m_panelHasKey)
            hide(true);
    });
    m_contentView->onActivate = [this](const QUuid &tabID, TextRange range) {
        hide(false);
        if (onReveal)
            onReveal(tabID, range);
    };
    m_contentView->onClose = [this] { hide(false); };
    m_contentView->tabsProvider = [this] { return tabsProvider ? tabsProvider() : QList<GlobalSearch::Source>(); };
    if (onPanelMade)
        onPanelMade(*m_panel);
}

void GlobalSearchController::applyTheme()
{
    const EditorTheme &theme = EditorTheme::resolve(m_settings.appearanceOverride());
    m_contentView->setDark(theme.isDark);
    m_contentView->setThemeBackground(theme.background);
    const QColor towards = theme.isDark ? QColor(Qt::white) : QColor(Qt::black);
    m_panel->setBorderColor(theme.background.isValid() ? blended(theme.background, towards, kBorderBlend)
                                                       : m_panel->palette().color(QPalette::Mid));
}

void GlobalSearchController::place()
{
    if (!m_panel || !m_parentWindow)
        return;
    const QRect frame = m_parentWindow->frameGeometry();
    m_panel->setGeometry(frame.left() + frame.width() / 2 - kPanelWidth / 2, frame.top() + kPanelTopOffset, kPanelWidth, kPanelHeight);
}

bool GlobalSearchController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_parentWindow && m_isShown && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        place();
    return QObject::eventFilter(watched, event);
}

} // namespace quillet
