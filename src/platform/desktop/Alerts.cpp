/*
 * Binds the interface to its dialog implementation, which Alerts.h needn't include.
 */
#include "platform/desktop/Alerts.h"

#include "platform/desktop/DialogAlerts.h"

namespace quillet {

Alerts &Alerts::shared()
{
    return DialogAlerts::shared();
}

} // namespace quillet
