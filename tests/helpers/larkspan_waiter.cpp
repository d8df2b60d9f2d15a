// A stand-in for a launched product that stays until the test lets it go.
// Started with no arguments, as the shell starts a product, it works beside
// its own file: it writes "<itself>.marker" (its process id, its working
// folder, its ignored-signals line from /proc and the files behind its open
// descriptors, one a line; the last two on Linux only),
// then waits for "<itself>.release" to appear and ends with exit code 42. Not
// released within two minutes, it ends with 3 so that it never lingers.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

long ProcessId()
{
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 1 || !argv[0]) return 2;
    const std::string self = argv[0];
    std::error_code error;

    // Written aside and renamed, so the test never reads half a marker.
    const std::string draft = self + ".marker.draft";
    {
        std::ofstream out(draft, std::ios::binary);
        out << ProcessId() << '\n' << fs::current_path(error).string() << '\n';
#ifndef _WIN32
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigIgn:", 0) == 0) out << line;
        }
        out << '\n';
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
            out << fs::read_symlink(entry.path(), error).string() << '\n';
        }
#endif
        if (!out.flush()) return 2;
    }
    fs::rename(draft, self + ".marker", error);
    if (error) return 2;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(self + ".release", error)) {
        if (std::chrono::steady_clock::now() > deadline) return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 42;
}
