/*
 * Hands every caller the same DialogAlerts, built on first use.
 */
#include "platform/Alerts.h"

#include "platform/DialogAlerts.h"

namespace quillet {

Alerts &Alerts::shared()
{
    static DialogAlerts alerts;
    return alerts;
}

} // namespace quillet
