#pragma once

#include <QUrl>

namespace quillet {

// The project's own pages on the web, for the Help menu and the settings' About section.
class ProjectPages final
{
public:
    ProjectPages() = delete;

    static QUrl website();
    static QUrl releaseNotes();
    static QUrl issues();
};

} // namespace quillet
