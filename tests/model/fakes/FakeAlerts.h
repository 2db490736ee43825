#pragma once

#include "platform/desktop/Alerts.h"

#include <QList>

#include <functional>

namespace quillet::test {

// Answers alerts and panels for the user and records what was shown.
class FakeAlerts final : public Alerts
{
public:
    int runModal(const Alert &alert) override
    {
        alerts.append(alert);
        if (whileModalRuns)
            whileModalRuns();
        return modalAnswers.isEmpty() ? kFirstButton : modalAnswers.takeFirst();
    }

    std::optional<QString> runSavePanel(const SavePanel &panel) override
    {
        savePanels.append(panel);
        if (whileSavePanelRuns)
            whileSavePanelRuns();
        return savePanelAnswer;
    }

    QStringList runOpenPanel(const OpenPanel &panel) override
    {
        openPanels.append(panel);
        return openPanelAnswer;
    }

    // Answers of runModal in order; the first button once they run out.
    QList<int> modalAnswers;
    std::optional<QString> savePanelAnswer;
    QStringList openPanelAnswer;
    // Runs while the save panel is "open", as other events would in its modal loop.
    std::function<void()> whileSavePanelRuns;
    // Runs while an alert is "open".
    std::function<void()> whileModalRuns;

    QList<Alert> alerts;
    QList<SavePanel> savePanels;
    QList<OpenPanel> openPanels;
};

} // namespace quillet::test
