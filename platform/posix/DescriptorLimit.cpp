#include "platform/posix/DescriptorLimit.h"

#include <sys/resource.h>

#include <fstream>

namespace ventoria {
namespace {

// The kernel's ceiling for one process (fs.nr_open); a soft limit above it is refused.
rlim_t kernelCeiling() {
    std::ifstream in("/proc/sys/fs/nr_open");
    unsigned long value = 0;
    if (in >> value && value > 0) return rlim_t(value);
    return 1024 * 1024;
}

}  // namespace

long raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
    rlim_t wanted = limit.rlim_max;
    if (wanted == RLIM_INFINITY || wanted > kernelCeiling()) wanted = kernelCeiling();
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised{wanted, limit.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit.rlim_cur = wanted;
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : long(limit.rlim_cur);
}

}  // namespace ventoria
