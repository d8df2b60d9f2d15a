// The cleanup thread and exit with the real platform: a real product process,
// real handles, real five-second sleeps. Slow (about ten seconds), so in a
// suite of its own that a quick run can filter out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#else
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>
extern char** environ;
#endif

#include "app/cleanup.h"
#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "fake/fake_platform.h"
#include "framework/application.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kWaitForEver = 0xFFFFFFFFu;

// A launched product: the handle the program tracks, and a second one of the
// test's own to watch the process from outside.
struct Launched {
    ProcessHandle handle = kNoProcess;
    ProcessHandle watch = kNoProcess;
};

std::string SleeperPath()
{
    const std::string self = NativePlatform().GetModuleFileName();
    std::string path = self.substr(0, self.find_last_of(kPathSeparator) + 1) + "larkspan_sleeper";
#ifdef _WIN32
    path += ".exe";
#endif
    return path;
}

// Starts the sleeper helper: it sleeps ms milliseconds and ends with code.
Launched LaunchSleeper(int ms, int code)
{
    std::string path = SleeperPath();
    std::string duration = std::to_string(ms);
    std::string exitCode = std::to_string(code);
#ifdef _WIN32
    std::string commandLine = "\"" + path + "\" " + duration + " " + exitCode;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
        return {};
    }
    ::CloseHandle(info.hThread);
    HANDLE watch = nullptr;
    DuplicateHandle(GetCurrentProcess(), info.hProcess, GetCurrentProcess(), &watch, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    return {reinterpret_cast<ProcessHandle>(info.hProcess), reinterpret_cast<ProcessHandle>(watch)};
#else
    char* argv[] = {path.data(), duration.data(), exitCode.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) return {};
    const long handle = syscall(SYS_pidfd_open, pid, 0);
    const long watch = syscall(SYS_pidfd_open, pid, 0);
    if (handle < 0 || watch < 0) return {};
    return {static_cast<ProcessHandle>(handle + 1), static_cast<ProcessHandle>(watch + 1)};
#endif
}

class RealCleanup : public ::testing::Test {
protected:
    RealCleanup()
    {
        InstallPlatform(&NativePlatform());
        ResetCleanupState();
        AfxResetApplicationState();
    }
    ~RealCleanup() override
    {
        // Only when the test failed is anything left to tidy.
        std::error_code error;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
        ResetCleanupState();
    }

    std::string folder_;
};

}  // namespace

TEST_F(RealCleanup, RunningAndEndedProductsAreToldApart)
{
    ASSERT_TRUE(FileExists(SleeperPath())) << SleeperPath();
    const Launched sleeping = LaunchSleeper(3000, 0);
    ASSERT_NE(sleeping.handle, kNoProcess);
    std::uint32_t code = 0;
    EXPECT_TRUE(Sys().GetExitCodeProcess(sleeping.handle, code));
    EXPECT_EQ(code, kStillActive);
    EXPECT_TRUE(ProcessStillRunning(sleeping.handle));
    EXPECT_EQ(Sys().WaitForSingleObject(sleeping.watch, kWaitForEver), WaitResult::Signaled);
    EXPECT_FALSE(ProcessStillRunning(sleeping.handle));
    Sys().CloseHandle(sleeping.handle);
    Sys().CloseHandle(sleeping.watch);

#ifdef _WIN32
    const std::uint32_t endCode = kStillActive;  // ends with the code that also means "running"
#else
    const std::uint32_t endCode = 3;  // exit codes stop at 255 here: 259 cannot happen
#endif
    const Launched quick = LaunchSleeper(0, static_cast<int>(endCode));
    ASSERT_NE(quick.handle, kNoProcess);
    EXPECT_EQ(Sys().WaitForSingleObject(quick.watch, kWaitForEver), WaitResult::Signaled);
    EXPECT_TRUE(Sys().GetExitCodeProcess(quick.handle, code));
    EXPECT_EQ(code, endCode);
    EXPECT_FALSE(ProcessStillRunning(quick.handle));
    Sys().CloseHandle(quick.handle);
    Sys().CloseHandle(quick.watch);
}

TEST_F(RealCleanup, ExitWaitsForTheProductThenTheFolderGoes)
{
    ASSERT_TRUE(FileExists(SleeperPath())) << SleeperPath();
    ASSERT_TRUE(CreateWorkFolder());
    folder_ = workFolderPath;
    WriteFileText(folder_ + "index.html", "<html>");

    // Runs past the thread's first cycle, ends before its second.
    const Launched product = LaunchSleeper(7000, 0);
    ASSERT_NE(product.handle, kNoProcess);
    RegisterLaunchedProcess(product.handle);
    ASSERT_TRUE(Sys().BeginThread([] { CleanupThreadProc(); }));

    // The folder must be there for as long as the product runs: a look that
    // finds it gone followed by one that finds the product running is a fault.
    std::atomic<bool> removedWhileRunning{false};
    Clock::time_point endedAt{};
    std::thread watcher([&] {
        for (;;) {
            const bool folderThere = FileExists(folder_);
            if (Sys().WaitForSingleObject(product.watch, 0) != WaitResult::Timeout) {
                endedAt = Clock::now();
                return;
            }
            if (!folderThere) removedWhileRunning = true;
            std::this_thread::sleep_for(50ms);
        }
    });

    // The window closes a second later, so exit's looks fall between the cycles.
    std::this_thread::sleep_for(1s);
    CLarkspanApp app;
    const int result = app.ExitInstance();
    const bool productEnded = Sys().WaitForSingleObject(product.watch, 0) == WaitResult::Signaled;
    const Clock::time_point returnedAt = Clock::now();
    watcher.join();

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(productEnded);
    EXPECT_FALSE(removedWhileRunning);
    EXPECT_EQ(exitState.load(), CleanupDone);
    EXPECT_FALSE(FileExists(folder_));
    EXPECT_EQ(processTable[0].load(), kNoProcess);
    // Within two periods of the product's end (and a little for a busy machine).
    EXPECT_LE(returnedAt - endedAt, 2 * std::chrono::milliseconds(kCleanupPeriodMs) + 1500ms);
    Sys().CloseHandle(product.watch);
}
