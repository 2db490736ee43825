#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillet {

// Modal alerts and file panels. Everything that asks the user goes through this seam, so flows
// with dialogs can be tested with an object that answers for the user.
class Alerts
{
public:
    // Answers of runModal: the first button is 1000, the second 1001 and so on. Any other
    // answer, such as kDismissed, counts as Cancel.
    static constexpr int kFirstButton = 1000;
    static constexpr int kSecondButton = 1001;
    static constexpr int kThirdButton = 1002;
    static constexpr int kDismissed = 0;

    enum class Style { Warning, Informational, Critical };

    struct Alert
    {
        Style style = Style::Warning;
        QString messageText;
        QString informativeText;
        // In order. With none, the alert has one OK button. With two or more, Escape presses the
        // last one.
        QStringList buttonTitles;
        // The index of the button that Return presses: the first unless a keystroke in flight
        // must not choose a button that throws work away.
        qsizetype defaultButton = 0;
    };

    struct SavePanel
    {
        QString nameFieldValue;
        QString directory; // empty: the panel's own choice
        bool canCreateDirectories = true;
    };

    struct OpenPanel
    {
        bool allowsMultipleSelection = false;
        bool canChooseDirectories = false;
        bool canChooseFiles = true;
        // The panel's title and its confirming button; empty: the panel's own.
        QString message;
        QString prompt;
    };

    Alerts() = default;
    Alerts(const Alerts &) = delete;
    Alerts &operator=(const Alerts &) = delete;
    virtual ~Alerts() = default;

    // Blocks, application-modally, until the user answers.
    virtual int runModal(const Alert &alert) = 0;
    // The absolute path chosen, or nothing when the user cancelled. Replacing an existing file
    // is confirmed by the panel.
    virtual std::optional<QString> runSavePanel(const SavePanel &panel) = 0;
    // The absolute paths chosen, in the panel's order; empty when the user cancelled.
    virtual QStringList runOpenPanel(const OpenPanel &panel) = 0;

    // Message boxes and file dialogs of the desktop.
    static Alerts &shared();
};

} // namespace quillet
