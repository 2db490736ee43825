#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace quillet {

// What the editor asks of the desktop around a user's file: copying its path to the clipboard,
// showing it in the file manager and opening it in its default application. Tests put a recording stand-in in its place.
class Workspace
{
public:
    // Why the desktop did not open a file in its default application.
    struct OpenFailure
    {
        enum class Kind {
            // Neither xdg-open nor another launcher of the desktop is installed.
            NoLauncher,
            // xdg-open found no application for the file's type.
            NoApplication,
            // xdg-open, or the application it ran, ended with an error.
            Failed,
        };
        Kind kind = Kind::NoApplication;
        // xdg-open's exit status, for Failed (-1 when it crashed).
        int exitStatus = 0;
    };
    using OpenFailureHandler = std::function<void(const OpenFailure &)>;

    Workspace() = default;
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;
    virtual ~Workspace() = default;

    // Clears the clipboard, then puts the text on it as plain text.
    virtual void copyText(const QString &text) = 0;
    // Shows the file selected in the desktop's file manager, or at least opens its folder.
    virtual void revealInFileManager(const QUrl &fileURL) = 0;
    // Hands the file to the desktop's default application for its type, through xdg-open. Callers
    // decide first whether the file may be handed over at all: the desktop would run a program or
    // a launcher. The launcher runs on its own; when it reports that the file was not opened,
    // onFailure is called later on the main thread (never from within this call). xdg-open
    // without a desktop of its own runs the application and waits for it, so that report may
    // come only when the application ends.
    virtual void openInDefaultApplication(const QUrl &fileURL, OpenFailureHandler onFailure) = 0;

    // The desktop's clipboard and file manager.
    static Workspace &shared();
};

} // namespace quillet
