// Launched products' trees on Linux: this process as the reaper of its
// orphaned descendants, and the count of those that carry the launch mark.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/posix/launched_tree.h"
#include "platform/posix/posix_platform.h"

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

extern char** environ;

namespace {

constexpr char kMarkName[] = "LARKSPAN_LAUNCHER";

std::atomic<bool> reaperSet{false};
std::mutex treeMutex;
// Marked descendants seen alive, by process id, each with a pidfd: a pid
// may be used again once reaped, a pidfd always names the same process.
std::map<pid_t, int> marked;

// The whole of a small file under /proc ("" when it cannot be read).
std::string ReadProcFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > (1u << 20)) break;  // an environment is never this large; enough was seen
    }
    close(fd);
    return text;
}

// The children of this process: every process whose parent is us, those
// that came to us as orphans included.
std::vector<pid_t> Children()
{
    std::vector<pid_t> children;
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (const dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        // "pid (name) state ppid ...": the name may hold anything, so the
        // fields are counted from its closing parenthesis.
        const std::string stat = ReadProcFile(std::string("/proc/") + e->d_name + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size()) continue;
        const long parent = std::strtol(stat.c_str() + close + 4, nullptr, 10);
        if (parent == self) children.push_back(static_cast<pid_t>(pid));
    }
    closedir(proc);
    return children;
}

// "NAME=VALUE" of the mark for products of this process.
std::string LaunchMark()
{
    return std::string(kMarkName) + "=" + LaunchMarkValue();
}

bool CarriesMark(pid_t pid)
{
    const std::string environment = ReadProcFile("/proc/" + std::to_string(pid) + "/environ");
    const std::string mark = LaunchMark();
    for (std::size_t start = 0; start < environment.size();) {
        std::size_t end = environment.find('\0', start);
        if (end == std::string::npos) end = environment.size();
        if (environment.compare(start, end - start, mark) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool Ended(int pidfd)
{
    pollfd p{pidfd, POLLIN, 0};
    int n;
    do {
        n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n != 0;  // readable, or no longer pollable: either way not running
}

}  // namespace

const char* LaunchMarkName()
{
    return kMarkName;
}

std::string LaunchMarkValue()
{
    return std::to_string(getpid());
}

std::vector<std::string> ProductEnvironment()
{
    std::vector<std::string> environment;
    const std::size_t nameLength = std::strlen(kMarkName);
    for (char** entry = environ; entry && *entry; ++entry) {
        // A mark inherited from a launcher of our own is replaced by ours.
        if (std::strncmp(*entry, kMarkName, nameLength) == 0 && (*entry)[nameLength] == '=') continue;
        environment.emplace_back(*entry);
    }
    environment.push_back(LaunchMark());
    return environment;
}

bool PosixPlatform::AssignProcessToJobObject()
{
    if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return false;
    reaperSet = true;
    return true;
}

bool PosixPlatform::QueryInformationJobObject(std::uint32_t& activeProcesses)
{
    if (!reaperSet) return false;
    std::lock_guard lock(treeMutex);
    for (const pid_t pid : Children()) {
        if (marked.count(pid) != 0 || !CarriesMark(pid)) continue;
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) continue;
        // Read again through a handle that names the process for good: the
        // pid may have gone to another process in between.
        if (!CarriesMark(pid)) {
            close(pidfd);
            continue;
        }
        marked.emplace(pid, pidfd);
    }
    activeProcesses = 0;
    for (auto it = marked.begin(); it != marked.end();) {
        if (!Ended(it->second)) {
            ++activeProcesses;
            ++it;
            continue;
        }
        // Ours to reap: nobody else waits for an orphan. A product we
        // started ourselves may already have been reaped through its handle.
        siginfo_t info{};
        waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(it->second), &info, WEXITED | WNOHANG);
        close(it->second);
        it = marked.erase(it);
    }
    return true;
}
