// A stand-in for a product opened through the shell, which starts it without
// arguments: it takes its instructions from files beside its own.
//
// It writes PATH.started, where PATH is its own file, holding its working
// folder and the number of arguments it got ("cwd=...\nargs=N\n"). Then it
// waits until PATH.release appears and ends with the exit code written in
// it; after 60 seconds without one it ends with code 3.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string OwnPath()
{
#ifdef _WIN32
    char path[1024] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
#else
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).string();
#endif
}

}  // namespace

int main(int argc, char**)
{
    const std::string self = OwnPath();
    if (self.empty()) return 2;

    {
        // Written under another name and renamed, so that a watcher never
        // reads it half written.
        std::ofstream started(self + ".starting", std::ios::binary);
        started << "cwd=" << fs::current_path().string() << "\nargs=" << argc - 1 << "\n";
    }
    std::error_code error;
    fs::rename(self + ".starting", self + ".started", error);
    if (error) return 2;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream release(self + ".release");
        int code = 0;
        if (release && release >> code) return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 3;
}
