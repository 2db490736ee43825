// The clipboard view's enlarged preview: opening, following the selection and closing it.
#include "clipboard/tab/ClipboardContentView.h"

#include "clipboard/tab/ClipboardThumbnailCache.h"

#include <QLineEdit>

namespace quillet {

void ClipboardContentView::showPreviewOverlay(const ClipboardEntry &entry)
{
    // An open preview is sent off before the new one is built, so m_previewOverlay tracks one
    // overlay at a time even while the old one still fades.
    dismissPreviewOverlay();
    auto *overlay = new ClipboardPreviewOverlay({m_store, m_scheduler, m_clock, *m_thumbnails}, this);
    overlay->setGeometry(rect());
    overlay->setTypingField(m_searchField);
    overlay->showEntry(entry, m_themeBackground, m_isDark);
    // Both callbacks test this guarded pointer, so one that fires after the view is destroyed does
    // nothing.
    QPointer<ClipboardContentView> self(this);
    overlay->onDismiss = [self] {
        if (self)
            self->dismissPreviewOverlay();
    };
    overlay->onNavigate = [self](int key) {
        if (self)
            self->handleOverlayNavigation(key);
    };
    overlay->show();
    overlay->raise();
    m_previewOverlay = overlay;
    overlay->animateIn();
}

void ClipboardContentView::dismissPreviewOverlay()
{
    ClipboardPreviewOverlay *overlay = m_previewOverlay;
    if (!overlay)
        return;
    // Cleared first: a second close during the fade does nothing, and a new one may open.
    m_previewOverlay.clear();
    // The overlay is a child of the view and may be destroyed with it before the fade ends, hence
    // the guarded pointer.
    QPointer<ClipboardPreviewOverlay> fading(overlay);
    overlay->animateOut([fading] {
        if (fading)
            fading->deleteLater();
    });
}

bool ClipboardContentView::togglePreviewOverlay()
{
    // The selection can lie past the end of the filtered list: with 5 entries, index 5 is refused
    // and false reports that nothing was toggled.
    if (!m_selectedIndex || *m_selectedIndex >= filteredEntries().size())
        return false;
    if (m_previewOverlay)
        dismissPreviewOverlay();
    else
        showPreviewOverlay(filteredEntries().at(*m_selectedIndex));
    return true;
}

void ClipboardContentView::handleOverlayNavigation(int key)
{
    const ClipboardKeyRules::Outcome outcome = ClipboardKeyRules::previewKey(key, keyState());
    carryOut(outcome);
    // With no selection left after the key, refreshPreviewOverlay() does nothing and the overlay
    // keeps the entry it had.
    if (outcome.effect != ClipboardKeyRules::Effect::DismissPreview)
        refreshPreviewOverlay();
}

void ClipboardContentView::refreshPreviewOverlay()
{
    if (m_previewOverlay && m_selectedIndex && *m_selectedIndex < filteredEntries().size())
        m_previewOverlay->showEntry(filteredEntries().at(*m_selectedIndex), m_themeBackground, m_isDark);
}

} // namespace quillet
