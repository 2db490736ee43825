#include "platform/Alerts.h"

#include "platform/DialogAlerts.h"

namespace quillet {

Alerts &Alerts::shared()
{
    return DialogAlerts::shared();
}

} // namespace quillet
