/*
 * Clears two capability bits in the thread's effective set and restores that set at the end. The
 * permitted set is left as it was, which is what lets the destructor raise them again. Both ends
 * must run on the same thread.
 */
#include "support/StrictPermissions.h"

#include <QtGlobal>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quillet::test {

namespace {

constexpr std::uint32_t kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// capget and capset act on the calling thread alone; glibc offers no wrapper of its own.
bool capabilities(__user_cap_data_struct (&data)[2])
{
    // Version 3 splits the capabilities over two elements of 32 bits each, hence the array; pid 0
    // means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

void setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (::syscall(SYS_capset, &header, data) != 0)
        qFatal("capset failed");
}

} // namespace

StrictPermissions::StrictPermissions()
{
    __user_cap_data_struct data[2]{};
    // With neither bit in effect there is nothing to drop, and the destructor then does nothing.
    if (!capabilities(data) || (data[0].effective & kOverrides) == 0)
        return;
    m_effective = data[0].effective;
    data[0].effective &= ~kOverrides;
    setCapabilities(data);
    m_dropped = true;
}

StrictPermissions::~StrictPermissions()
{
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2]{};
    if (!capabilities(data))
        qFatal("capget failed");
    // The other sets are read afresh and written back unchanged; only the low effective word
    // returns to its saved value.
    data[0].effective = m_effective;
    setCapabilities(data);
}

} // namespace quillet::test
