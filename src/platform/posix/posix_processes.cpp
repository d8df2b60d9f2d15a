// Process handles (pidfds), threads, time and exit on Linux.
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/posix/posix_platform.h"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace {

int PidfdOf(ProcessHandle process)
{
    return static_cast<int>(process) - 1;
}

// A pidfd becomes readable once its process has ended.
WaitResult PollPidfd(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0 || (p.revents & POLLNVAL)) return WaitResult::Failed;
    return n == 0 ? WaitResult::Timeout : WaitResult::Signaled;
}

}  // namespace

// This process's children are the products it started itself (GIO starts
// the others through a double fork) and the web engine's processes, which
// GLib reaps. The products are reaped here and nowhere else: through their
// pidfd, or, for the rare one that got none, by its id.
namespace {

std::mutex strayMutex;
std::vector<pid_t> strays;  // started, but without a pidfd to track them by

void ReapStrays()
{
    std::lock_guard lock(strayMutex);
    std::erase_if(strays, [](pid_t pid) {
        int status;
        return waitpid(pid, &status, WNOHANG) != 0;  // reaped, or no longer ours
    });
}

// The exit code of an ended child of ours, reaped now; false when the
// process is not our child (or was reaped already).
bool Reap(int pidfd, std::uint32_t& exitCode)
{
    ReapStrays();
    siginfo_t info{};
    if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG) != 0 ||
        info.si_pid == 0) {
        return false;
    }
    exitCode = info.si_code == CLD_EXITED ? static_cast<std::uint32_t>(info.si_status)
                                           : 128u + static_cast<std::uint32_t>(info.si_status);
    return true;
}

}  // namespace

ProcessHandle AdoptChild(pid_t pid)
{
    // Always close-on-exec: later launches never inherit it.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) return static_cast<ProcessHandle>(fd) + 1;
    std::lock_guard lock(strayMutex);
    strays.push_back(pid);
    return kNoProcess;
}

bool PosixPlatform::GetExitCodeProcess(ProcessHandle process, std::uint32_t& exitCode)
{
    if (process == kNoProcess) return false;
    const int fd = PidfdOf(process);
    switch (PollPidfd(fd, 0)) {
    case WaitResult::Failed:
        return false;
    case WaitResult::Timeout:
        exitCode = kStillActive;
        return true;
    case WaitResult::Signaled:
        break;
    }
    // A process started through another is not ours to reap: it has
    // ended, code 0.
    if (!Reap(fd, exitCode)) exitCode = 0;
    return true;
}

WaitResult PosixPlatform::WaitForSingleObject(ProcessHandle process, std::uint32_t milliseconds)
{
    if (process == kNoProcess) return WaitResult::Failed;
    const int timeout = milliseconds > 0x7fffffffu ? -1 : static_cast<int>(milliseconds);
    return PollPidfd(PidfdOf(process), timeout);
}

void PosixPlatform::CloseHandle(ProcessHandle process)
{
    if (process == kNoProcess) return;
    const int fd = PidfdOf(process);
    // A child of ours that ended after its last exit-code query would stay a
    // zombie for the rest of the run: reap it before letting go.
    std::uint32_t ignored = 0;
    Reap(fd, ignored);
    close(fd);
}

bool PosixPlatform::AssignProcessToJobObject()
{
    // Nothing to enter: /proc shows every process of the user, whatever
    // became of its parent (see FolderUsedByOthers).
    return true;
}

bool PosixPlatform::BeginThread(std::function<void()> body)
{
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (...) {
        return false;
    }
}

void PosixPlatform::Sleep(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int64_t PosixPlatform::GetCalendarTime()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

void PosixPlatform::ExitProcess(int exitCode)
{
    // Like ExitProcess: no static destructors while another thread may run.
    std::fflush(nullptr);
    _exit(exitCode);
}

Platform& NativePlatform()
{
    static PosixPlatform platform;
    return platform;
}
