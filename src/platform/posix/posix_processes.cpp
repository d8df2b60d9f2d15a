// Process handles (pidfds), threads, time and exit on Linux.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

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
    // Our own child: reap it and report its code. A process started through
    // another (GIO double-forks) is not ours to reap; it has ended, code 0.
    siginfo_t info{};
    if (waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd), &info, WEXITED | WNOHANG) == 0 &&
        info.si_pid != 0) {
        exitCode = info.si_code == CLD_EXITED ? static_cast<std::uint32_t>(info.si_status)
                                               : 128u + static_cast<std::uint32_t>(info.si_status);
    } else {
        exitCode = 0;
    }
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
    siginfo_t info{};
    waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd), &info, WEXITED | WNOHANG);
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
