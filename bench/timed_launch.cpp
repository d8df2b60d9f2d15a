// Starts a program that reports "load-finished <CLOCK_MONOTONIC ns>" on its
// standard error (the stub or bare_webview with the test probe module loaded
// and LARKSPAN_PROBE_REPORT_LOAD_FINISHED=1), and prints how long it took
// from just before the start to that line, and the peak resident memory (VmHWM) of the program and of
// each process it started (WebKit's web and network processes), read a
// moment later while they still run. Then it ends the program.
//
// With TIMED_LAUNCH_INDEX_UNDER=FOLDER set, it also reports when a
// non-empty FOLDER/*/index.html first appears (the stub's composed index page
// in its work folder), looked for every half millisecond.
//
// It ends the program with SIGTERM, or with SIGKILL when TIMED_LAUNCH_KILL
// is set (the stub removes its work folder on SIGTERM; killed, it leaves it).
//
// Usage: timed_launch SETTLE_MS COMMAND [ARGS...]
// Prints: startup_ms=<ms> [index_written_ms=<ms>] ui_hwm_kib=<KiB> child=<name>:<KiB> ...
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kTimeoutMs = 30000;

long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string StatusField(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            const auto begin = line.find_first_not_of(" \t", prefix.size());
            return begin == std::string::npos ? std::string() : line.substr(begin);
        }
    }
    return {};
}

long HwmKib(pid_t pid)
{
    return std::atol(StatusField(pid, "VmHWM").c_str());
}

// Every process below pid (a sandbox may stand between it and WebKit's own).
void Descendants(pid_t pid, std::vector<pid_t>& found)
{
    DIR* proc = opendir("/proc");
    if (!proc) return;
    std::vector<pid_t> children;
    while (dirent* entry = readdir(proc)) {
        const pid_t candidate = std::atoi(entry->d_name);
        if (candidate <= 0) continue;
        if (std::atoi(StatusField(candidate, "PPid").c_str()) == pid) children.push_back(candidate);
    }
    closedir(proc);
    for (pid_t child : children) {
        found.push_back(child);
        Descendants(child, found);
    }
}

// True when some FOLDER/*/index.html is there and not empty.
bool IndexPageWritten(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat st {};
        const std::string page = folder + "/" + entry->d_name + "/index.html";
        if (stat(page.c_str(), &st) == 0 && st.st_size > 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: timed_launch SETTLE_MS COMMAND [ARGS...]\n");
        return 2;
    }
    const int settleMs = std::atoi(argv[1]);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;

    const long long start = MonotonicNs();
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        dup2(pipeFds[1], STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execvp(argv[2], argv + 2);
        std::perror("timed_launch: exec");
        _exit(127);
    }
    close(pipeFds[1]);

    // Read standard error line by line until the report arrives.
    const char* indexUnder = std::getenv("TIMED_LAUNCH_INDEX_UNDER");
    long long indexWritten = -1;
    std::string pending;
    std::string seen;
    long long finished = -1;
    const long long deadline = start + static_cast<long long>(kTimeoutMs) * 1000000LL;
    while (finished < 0) {
        const long long left = (deadline - MonotonicNs()) / 1000000LL;
        if (left <= 0) break;
        pollfd fd{pipeFds[0], POLLIN, 0};
        if (indexUnder && indexWritten < 0) {
            const timespec halfMs{0, 500000};
            const int ready = ppoll(&fd, 1, &halfMs, nullptr);
            if (ready < 0) break;
            if (IndexPageWritten(indexUnder)) indexWritten = MonotonicNs();
            if (ready == 0) continue;
        } else if (poll(&fd, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        std::string::size_type end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("load-finished ", 0) == 0) finished = std::atoll(line.c_str() + 14);
            else if (seen.size() < 2000) seen += line + "\n";
        }
    }

    int result = 0;
    if (finished < 0) {
        std::fprintf(stderr, "timed_launch: no load-finished from %s\n%s", argv[2], seen.c_str());
        result = 1;
    } else {
        usleep(static_cast<useconds_t>(settleMs) * 1000);
        std::printf("startup_ms=%.1f", static_cast<double>(finished - start) / 1e6);
        if (indexWritten >= 0) std::printf(" index_written_ms=%.1f", static_cast<double>(indexWritten - start) / 1e6);
        std::printf(" ui_hwm_kib=%ld", HwmKib(pid));
        std::vector<pid_t> descendants;
        Descendants(pid, descendants);
        for (pid_t child : descendants) {
            std::printf(" child=%s:%ld", StatusField(child, "Name").c_str(), HwmKib(child));
        }
        std::printf("\n");
    }
    kill(pid, std::getenv("TIMED_LAUNCH_KILL") ? SIGKILL : SIGTERM);
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    return result;
}
