// The Linux shell launch with real processes and real files: programs and
// scripts started directly and tracked through their handle, documents handed
// to the default application of a private desktop, and input that must fail.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "real_process_waits.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using real_process::BuildFolder;
using real_process::WaitForFile;

namespace {

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644))
{
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
}

// The process a pidfd stands for, as the kernel reports it.
long PidOfHandle(ProcessHandle process)
{
    const std::string info = ReadText("/proc/self/fdinfo/" + std::to_string(process - 1));
    const auto at = info.find("Pid:");
    return at == std::string::npos ? -1 : std::strtol(info.c_str() + at + 4, nullptr, 10);
}

class ShellExecute : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallPlatform(&NativePlatform());
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::temp_directory_path() /
                 ("larkspan-launch-" + std::to_string(getpid()) + "-" + test->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }

    void TearDown() override
    {
        // A product left running by a failed check is let go before its
        // folder goes, so that it ends now rather than at its own deadline.
        if (process != kNoProcess) {
            WriteText(release, "");
            Sys().WaitForSingleObject(process, 60000);
            Sys().CloseHandle(process);
        }
        InstallPlatform(nullptr);
        std::error_code error;
        fs::remove_all(folder, error);
    }

    fs::path folder;
    ProcessHandle process = kNoProcess;
    fs::path release;
};

// --- programs ----------------------------------------------------------------

// Written by the script and the waiter alike: process id, working folder,
// the ignored-signals line from /proc, then the files behind the product's
// open descriptors.
struct Marker {
    long pid = 0;
    std::string folder;
    std::string ignoredSignals;
    std::string descriptors;
};

Marker ParseMarker(const std::string& text)
{
    Marker marker;
    std::istringstream in(text);
    std::string line;
    if (std::getline(in, line)) marker.pid = std::strtol(line.c_str(), nullptr, 10);
    std::getline(in, marker.folder);
    std::getline(in, marker.ignoredSignals);
    while (std::getline(in, line)) marker.descriptors += line + "\n";
    return marker;
}

constexpr char kScript[] = R"(#!/bin/sh
{ echo $$; pwd -P; grep SigIgn /proc/$$/status; for f in /proc/$$/fd/*; do readlink "$f"; done; } > "$0.draft"
mv "$0.draft" "$0.marker"
i=0
while [ ! -e "$0.release" ]; do
    i=$((i + 1))
    [ $i -gt 12000 ] && exit 3
    sleep 0.01
done
exit 37
)";

struct ProductCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::uint32_t exitCode;
};

TEST_F(ShellExecute, ProgramsStartInOurFolderAndAreTrackedToTheirEnd)
{
    const std::vector<ProductCase> cases = {
        {"script", [](const fs::path& p) { WriteText(p, kScript, fs::perms(0640)); }, 37},
        {"elf",
         [](const fs::path& p) {
             fs::copy_file(BuildFolder() + "larkspan_waiter", p);
             fs::permissions(p, fs::perms(0640));
         },
         42},
    };
    for (const ProductCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path product = folder / c.name;
        c.make(product);
        release = product.string() + ".release";

        // A descriptor of ours without close-on-exec and a signal we ignore, as
        // GLib and WebKit ignore SIGPIPE: the product must get neither.
        const fs::path probe = folder / (std::string(c.name) + "-leak-probe");
        const int leak = open(probe.c_str(), O_RDONLY | O_CREAT, 0600);
        ASSERT_GE(leak, 0);
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous);
        const bool started = Sys().ShellExecuteEx(product.string(), process);
        sigaction(SIGPIPE, &previous, nullptr);
        close(leak);
        ASSERT_TRUE(started);
        ASSERT_NE(process, kNoProcess);
        EXPECT_EQ(fs::status(product).permissions(), fs::perms(0740));

        ASSERT_TRUE(WaitForFile(product.string() + ".marker"));
        const Marker marker = ParseMarker(ReadText(product.string() + ".marker"));
        EXPECT_EQ(marker.pid, PidOfHandle(process));
        EXPECT_EQ(marker.folder, fs::current_path().string());
        EXPECT_EQ(marker.descriptors.find("leak-probe"), std::string::npos) << marker.descriptors;
        // Signals 1 to 31 only: glibc's spawn leaves its own two internal ones
        // (32 and 33) ignored in every child, and the program's glibc takes
        // them back at start.
        ASSERT_EQ(marker.ignoredSignals.rfind("SigIgn:", 0), 0u) << marker.ignoredSignals;
        const unsigned long long ignored = std::strtoull(marker.ignoredSignals.c_str() + 7, nullptr, 16);
        EXPECT_EQ(ignored & 0x7fffffffull, 0u) << marker.ignoredSignals;

        std::uint32_t code = 0;
        EXPECT_TRUE(Sys().GetExitCodeProcess(process, code));
        EXPECT_EQ(code, kStillActive);
        EXPECT_EQ(Sys().WaitForSingleObject(process, 0), WaitResult::Timeout);

        WriteText(release, "");
        EXPECT_EQ(Sys().WaitForSingleObject(process, 60000), WaitResult::Signaled);
        EXPECT_TRUE(Sys().GetExitCodeProcess(process, code));
        EXPECT_EQ(code, c.exitCode);
        Sys().CloseHandle(process);
        process = kNoProcess;
    }
}

TEST_F(ShellExecute, WhatCannotBeOpenedFailsWithoutAHandle)
{
    WriteText(folder / "notes.txt", "text");
    WriteText(folder / "script", kScript);
    WriteText(folder / "no-interpreter", "#!/nonexistent/interpreter\n");
    WriteText(folder / "broken-elf", std::string("\x7f" "ELF", 4) + std::string(60, '\0'));
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);

    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"empty", ""},
        {"missing file", (folder / "missing.txt").string()},
        {"missing folder", (folder / "missing" / "product").string()},
        {"through a file", (folder / "notes.txt" / "product").string()},
        {"name too long", (folder / std::string(300, 'n')).string()},
        {"NUL in the name", (folder / "script").string() + std::string(1, '\0') + ".txt"},
        {"no interpreter", (folder / "no-interpreter").string()},
        {"broken program", (folder / "broken-elf").string()},
        {"FIFO", (folder / "fifo").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessHandle handle = 12345;
        EXPECT_FALSE(Sys().ShellExecuteEx(c.path, handle));
        EXPECT_EQ(handle, kNoProcess);
    }
    EXPECT_FALSE(fs::exists(folder / "script.marker"));
}

// --- documents ---------------------------------------------------------------

// Runs the driver on a file with a desktop of the test's own: its handler
// for text/plain and nothing else, no session bus, no remote file systems.
// Returns the driver's report, or "" when it did not end in time.
std::string OpenInPrivateDesktop(const fs::path& folder, const fs::path& file)
{
    const fs::path data = folder / "data";
    const fs::path config = folder / "config";
    fs::create_directories(data / "applications");
    fs::create_directories(config);
    fs::create_directories(folder / "system-data");
    fs::create_directories(folder / "system-config");

    const fs::path handler = folder / "handler.sh";
    WriteText(handler, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.draft\" && mv \"$0.draft\" \"$0.args\"\n",
              fs::perms(0755));
    WriteText(data / "applications" / "larkspan-test-handler.desktop",
              "[Desktop Entry]\nType=Application\nName=Larkspan test handler\nExec=\"" + handler.string() +
                  "\" %f\nMimeType=text/plain;\nNoDisplay=true\n");
    WriteText(config / "mimeapps.list", "[Default Applications]\ntext/plain=larkspan-test-handler.desktop\n");

    const char* path = std::getenv("PATH");
    std::vector<std::string> environment = {
        "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
        "HOME=" + folder.string(),
        "XDG_DATA_HOME=" + data.string(),
        "XDG_CONFIG_HOME=" + config.string(),
        "XDG_DATA_DIRS=" + (folder / "system-data").string(),
        "XDG_CONFIG_DIRS=" + (folder / "system-config").string(),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (folder / "no-bus").string(),
        "GIO_USE_VFS=local",
    };
    std::vector<char*> envp;
    for (std::string& v : environment) envp.push_back(v.data());
    envp.push_back(nullptr);

    std::string driver = BuildFolder() + "larkspan_shell_open_driver";
    std::string target = file.string();
    std::string report = (folder / "report").string();
    char* argv[] = {driver.data(), target.data(), report.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, driver.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return "";
    const int watch = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd p{watch, POLLIN, 0};
    const bool ended = watch >= 0 && poll(&p, 1, 120000) == 1;
    if (!ended) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (watch >= 0) close(watch);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    return ReadText(report);
}

TEST_F(ShellExecute, DocumentGoesToTheDefaultApplicationOfItsType)
{
    const fs::path document = folder / "read me.txt";
    WriteText(document, "Some plain text.\n");
    const std::string report = OpenInPrivateDesktop(folder, document);
    EXPECT_EQ(report.rfind("opened 1\n", 0), 0u) << report;
    // With a handle, the driver has waited for the handler to end.
    if (report.find("handle 1\n") != std::string::npos) {
        EXPECT_NE(report.find("ended 1\n"), std::string::npos) << report;
    }

    ASSERT_TRUE(WaitForFile(folder / "handler.sh.args"));
    EXPECT_EQ(ReadText(folder / "handler.sh.args"), document.string() + "\n");
}

TEST_F(ShellExecute, DocumentOfATypeWithNoApplicationFails)
{
    std::string bytes;
    for (int i = 0; i < 512; ++i) bytes += static_cast<char>(i * 37 % 256);  // nothing like text
    const fs::path document = folder / "data.qqqzz";
    WriteText(document, bytes);
    EXPECT_EQ(OpenInPrivateDesktop(folder, document), "opened 0\nhandle 0\n");
    EXPECT_FALSE(fs::exists(folder / "handler.sh.args"));
}

}  // namespace

#endif  // _WIN32
