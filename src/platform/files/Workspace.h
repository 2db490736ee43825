#pragma once

#include <QString>
#include <QUrl>

namespace quillet {

// What the editor asks of the desktop around a user's file: copying its path to the clipboard,
// showing it in the file manager and opening it in its default application. Tests put a recording stand-in in its place.
class Workspace
{
public:
    Workspace() = default;
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;
    virtual ~Workspace() = default;

    // Clears the clipboard, then puts the text on it as plain text.
    virtual void copyText(const QString &text) = 0;
    // Shows the file selected in the desktop's file manager, or at least opens its folder.
    virtual void revealInFileManager(const QUrl &fileURL) = 0;
    // Hands the file to the desktop's default application for its type. Callers decide first
    // whether the file may be handed over at all: the desktop would run a program or a launcher.
    virtual void openInDefaultApplication(const QUrl &fileURL) = 0;

    // The desktop's clipboard and file manager.
    static Workspace &shared();
};

} // namespace quillet
