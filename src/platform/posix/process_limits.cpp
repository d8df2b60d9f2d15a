#include "platform/posix/process_limits.h"

#include <signal.h>
#include <sys/resource.h>

namespace {

// Where the hard limit is "unlimited", the kernel still refuses more than its
// own ceiling; this is far more than the program opens.
constexpr rlim_t kPlentyOfDescriptors = 65536;

long AsCount(rlim_t limit)
{
    return limit == RLIM_INFINITY || limit > kPlentyOfDescriptors ? static_cast<long>(kPlentyOfDescriptors)
                                                                   : static_cast<long>(limit);
}

// Returns the limit in force afterwards; one that cannot be read is taken as
// plenty, as nothing can be done about it.
long RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return static_cast<long>(kPlentyOfDescriptors);
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kPlentyOfDescriptors : limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        const rlimit raised{wanted, limit.rlim_max};
        // A refusal leaves the old limit, no worse.
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return AsCount(limit.rlim_cur);
}

void NoteFileSizeSignal(int) {}

// A handler rather than SIG_IGN: the write still fails with EFBIG and takes
// the usual road, and the products the program starts get the default
// disposition back on exec, where an ignored signal would stay ignored.
void CatchFileSizeSignal()
{
    struct sigaction action {};
    action.sa_handler = NoteFileSizeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace

long AdaptToProcessLimits()
{
    CatchFileSizeSignal();
    return RaiseDescriptorLimit();
}
