// The application delegate's search across tabs.
#include "app/AppDelegate.h"

namespace quillet {

void AppDelegate::globalSearchAction()
{
    // The search across tabs is not built yet.
}

} // namespace quillet
