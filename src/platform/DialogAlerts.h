#pragma once

#include "platform/Alerts.h"

namespace quillet {

// Alerts and panels as Qt message boxes and file dialogs, application-modal.
class DialogAlerts final : public Alerts
{
public:
    int runModal(const Alert &alert) override;
    std::optional<QString> runSavePanel(const SavePanel &panel) override;
    QStringList runOpenPanel(const OpenPanel &panel) override;
};

} // namespace quillet
