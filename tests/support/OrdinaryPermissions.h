#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvane::test {

// For its lifetime the calling thread is held to file permissions as an ordinary user is: root's
// overrides (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_CHOWN) leave the thread's effective set
// and come back at the end. For an ordinary user nothing changes. So a folder that forbids new files, or a
// file without a write bit, means the same to a test run by root as to one run by anyone else.
class OrdinaryPermissions {
  public:
    OrdinaryPermissions() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) |
                                  (1u << CAP_FOWNER) | (1u << CAP_CHOWN));
        active_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    OrdinaryPermissions(const OrdinaryPermissions&) = delete;
    OrdinaryPermissions& operator=(const OrdinaryPermissions&) = delete;
    ~OrdinaryPermissions() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

}  // namespace korvane::test
