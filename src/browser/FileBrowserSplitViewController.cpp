#include "browser/FileBrowserSplitViewController.h"

#include "browser/FileBrowserContainerView.h"
#include "browser/FileTreeStore.h"
#include "platform/preferences/UserDefaults.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include <algorithm>

namespace quillet {

FileBrowserSplitViewController::FileBrowserSplitViewController(FileBrowserServices services, QWidget *editorView,
                                                               QWidget *parent)
    : QSplitter(Qt::Horizontal, parent)
    , m_services(services)
    , m_container(new FileBrowserContainerView(services))
    , m_editorView(editorView)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("fileBrowserSplit"));
    setHandleWidth(1);
    // Dragging the divider only resizes; the sidebar hides through its command, which the
    // stored visibility follows.
    setChildrenCollapsible(false);
    m_container->setMinimumWidth(kMinimumSidebarWidth);
    m_container->setMaximumWidth(kMaximumSidebarWidth);
    editorView->setMinimumWidth(kMinimumEditorWidth);
    addWidget(m_container);
    addWidget(editorView);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);

    m_animation->setDuration(kAnimationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const int sidebar = value.toInt();
        setSizes({sidebar, std::max(0, width() - handleWidth() - sidebar)});
    });
    connect(m_animation, &QVariantAnimation::finished, this, &FileBrowserSplitViewController::finishAnimation);
    connect(this, &QSplitter::splitterMoved, this, [this] { rememberSidebarWidth(); });

    // Only a stored true shows the sidebar: a missing flag or one of another type keeps it hidden.
    const QVariant visible = m_services.defaults.object(QLatin1String(kSidebarVisibleKey));
    m_collapsed = !(visible.typeId() == QMetaType::Bool && visible.toBool());
    m_container->setVisible(!m_collapsed);
    if (!m_collapsed)
        m_services.store.restoreRoot();
}

FileBrowserSplitViewController::~FileBrowserSplitViewController() = default;

void FileBrowserSplitViewController::showEvent(QShowEvent *event)
{
    QSplitter::showEvent(event);
    // The first width is a share of the window's, which is known only once it is shown.
    if (m_sized)
        return;
    m_sized = true;
    if (!m_collapsed) {
        const int sidebar = preferredSidebarWidth();
        setSizes({sidebar, std::max(0, width() - handleWidth() - sidebar)});
    }
}

bool FileBrowserSplitViewController::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void FileBrowserSplitViewController::toggleFileBrowser()
{
    setCollapsedAnimated(!m_collapsed);
    m_services.defaults.setBool(QLatin1String(kSidebarVisibleKey), !m_collapsed);
    if (!m_collapsed && !m_services.store.rootURL())
        m_services.store.restoreRoot();
}

void FileBrowserSplitViewController::openFolderInSidebar()
{
    m_services.store.openFolder();
    if (m_collapsed && m_services.store.rootURL())
        toggleFileBrowser();
}

void FileBrowserSplitViewController::setCollapsedAnimated(bool collapsed)
{
    const bool wasAnimating = isAnimating();
    const int current = m_container->isVisible() ? sizes().value(0) : 0;
    m_animation->stop();
    if (!wasAnimating && !m_collapsed)
        rememberSidebarWidth();
    m_collapsed = collapsed;
    // The sidebar passes through widths below its minimum while it slides.
    m_container->setMinimumWidth(0);
    m_container->show();
    m_animation->setStartValue(current);
    m_animation->setEndValue(collapsed ? 0 : preferredSidebarWidth());
    m_animation->start();
}

void FileBrowserSplitViewController::finishAnimation()
{
    m_container->setMinimumWidth(kMinimumSidebarWidth);
    if (m_collapsed)
        m_container->hide();
}

int FileBrowserSplitViewController::preferredSidebarWidth() const
{
    const qint64 stored = m_services.defaults.integerForKey(QLatin1String(kSplitKey));
    const int wanted = stored > 0 ? int(stored) : int(width() * 0.2);
    return std::clamp(wanted, kMinimumSidebarWidth, kMaximumSidebarWidth);
}

void FileBrowserSplitViewController::rememberSidebarWidth()
{
    if (m_collapsed || isAnimating() || !m_container->isVisible())
        return;
    const int sidebar = sizes().value(0);
    if (sidebar >= kMinimumSidebarWidth)
        m_services.defaults.setInteger(QLatin1String(kSplitKey), sidebar);
}

} // namespace quillet
