#pragma once

#include <cstdint>

namespace quillet::test {

// While it lives, the kernel checks file permissions for the calling thread as it does for any
// user. Root gives up overriding them (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH, for this
// thread only), so a file of mode 000, or another user's private file, is as unreadable to it
// as to the user who meets one: test machines that run as root can then test that too. Other
// users lose nothing. The objects in a test that read such files must do so on this thread.
class StrictPermissions final
{
public:
    StrictPermissions();
    ~StrictPermissions();
    StrictPermissions(const StrictPermissions &) = delete;
    StrictPermissions &operator=(const StrictPermissions &) = delete;

private:
    bool m_dropped = false;
    std::uint32_t m_effective = 0;
};

} // namespace quillet::test
