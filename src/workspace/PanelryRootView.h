#pragma once

#include "platform/kit/KitIdentifier.h"
#include "workspace/TabContentView.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace quillet {

class EditorCoordinator;

// The editor area: the split-pane kit's panes and tab bars, each tab showing its content (see
// TabContentView) and each pane without tabs a "No open tabs" notice. It keeps the contents in
// step with the coordinator and takes the colours of the editor's theme.
//
// The preview and clipboard views come from factories, so the text services and the clipboard
// manager provide them; without a preview factory a previewing tab shows its editor alone, and
// without a clipboard factory the clipboard tab shows an empty page.
class PanelryRootView final : public QWidget
{
    Q_OBJECT

public:
    using Factories = TabContentView::Factories;

    explicit PanelryRootView(EditorCoordinator &coordinator, Factories factories = {}, QWidget *parent = nullptr);
    ~PanelryRootView() override;

    EditorCoordinator *coordinator() const { return m_coordinator; }
    // The content of a tab, once the kit has asked for it.
    TabContentView *tabContent(KitTabID tab) const;

    // Centred text in the secondary colour, filling the space it is given.
    static QLabel *makeNotice(const QString &text);

private:
    void refreshContents();
    void applyTheme();

    QPointer<EditorCoordinator> m_coordinator;
    Factories m_factories;
    QHash<KitTabID, QPointer<TabContentView>> m_contents;
};

} // namespace quillet
