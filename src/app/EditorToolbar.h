#pragma once

#include <QIcon>
#include <QToolBar>

class QAction;
class QMenu;
class QToolButton;

namespace quillet {

class AppActions;

// The editor window's toolbar of icon-only buttons: the folder sidebar, new tab, open, save,
// then at the right a pull-down list of all tabs, the Markdown preview toggle (shown only while
// the focused tab is a Markdown tab) and the search across tabs. The buttons run the same
// commands as the menu items and follow the same validation. Their symbols are drawn in the
// palette's text colour, so they read in the dark look as in the light one.
class EditorToolbar final : public QToolBar
{
    Q_OBJECT

public:
    explicit EditorToolbar(AppActions &actions, QWidget *parent = nullptr);

    // Shows the preview button for a Markdown tab, hides it for any other tab; its picture
    // says whether the preview is on.
    void updatePreviewItem(bool isMarkdown, bool isPreviewing);

    QAction *previewItem() const { return m_preview; }
    QToolButton *tabSwitcher() const { return m_tabSwitcher; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QIcon symbolIcon(const QIcon &shape) const;
    QIcon symbolIcon(const QString &symbolName) const;
    QAction *addButton(const char *identifier, const char *command, const char *symbol, const char *labelKey,
                       const char *toolTipKey);

    AppActions &m_actions;
    QAction *m_preview = nullptr;
    QToolButton *m_tabSwitcher = nullptr;
};

} // namespace quillet
