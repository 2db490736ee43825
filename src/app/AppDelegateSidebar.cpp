// The application delegate's folder sidebar.
#include "app/AppDelegate.h"

namespace quillet {

void AppDelegate::toggleFileBrowser()
{
    // The folder sidebar is not built yet.
}

void AppDelegate::openFolderInSidebar()
{
    // The folder sidebar is not built yet.
}

} // namespace quillet
