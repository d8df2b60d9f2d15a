#include "platform/posix/process_limits.h"

#include <signal.h>
#include <sys/resource.h>

namespace {

// Where the hard limit is "unlimited", the kernel still refuses more than its
// own ceiling; this is far more than the program opens.
constexpr rlim_t kPlentyOfDescriptors = 65536;

// Returns the limit in force afterwards.
long RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kPlentyOfDescriptors;  // none known: none met
    const rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? kPlentyOfDescriptors : limit.rlim_max;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return static_cast<long>(wanted);
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = wanted;
    // A refusal leaves the old limit, no worse.
    return static_cast<long>(setrlimit(RLIMIT_NOFILE, &limit) == 0 ? wanted : before);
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
