#pragma once

#include <QString>

namespace quillet {

// Where a file double-clicked in the sidebar opens. Text of any kind opens as a tab; anything
// else goes to the desktop's default application, except what the desktop would run rather than
// show: programs and launchers are refused, so a double click in a downloaded folder can never
// start one.
class FileOpenRules final
{
public:
    FileOpenRules() = delete;

    enum class Opening { InEditor, InDefaultApplication, Refused };

    // Decides by the name's extension first, then by the content type, which for a name without
    // a known extension is read from the file's first bytes.
    static Opening decide(const QString &filePath);
    // Text, source code, scripts, JSON, XML, YAML and property lists.
    static bool isTextFile(const QString &filePath);
    // Programs, desktop launchers and anything the desktop would run through an interpreter.
    static bool mustNotLaunch(const QString &filePath);
};

} // namespace quillet
