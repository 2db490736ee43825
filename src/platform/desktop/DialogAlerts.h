#pragma once

#include "platform/desktop/Alerts.h"

#include <functional>

class QWidget;

namespace quillet {

// Alerts and panels as Qt message boxes and file dialogs, application-modal. They belong to the
// window that the parent-window provider names while it is shown: the window manager then keeps
// them above it and gives them no taskbar entry of their own. Without a shown window they stand
// alone, so they can still be found.
class DialogAlerts final : public Alerts
{
public:
    using ParentWindow = std::function<QWidget *()>;

    // The least width of an alert's texts, in average characters of its font (within the
    // screen): a short title over a long reason otherwise made a narrow column of words.
    static constexpr int kMinimumTextWidth = 50;

    explicit DialogAlerts(ParentWindow parentWindow = {});

    void setParentWindow(ParentWindow parentWindow);

    int runModal(const Alert &alert) override;
    std::optional<QString> runSavePanel(const SavePanel &panel) override;
    QStringList runOpenPanel(const OpenPanel &panel) override;

    // The instance behind Alerts::shared().
    static DialogAlerts &shared();

private:
    QWidget *shownParentWindow() const;

    ParentWindow m_parentWindow;
};

} // namespace quillet
