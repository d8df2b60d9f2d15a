// The cleanup thread and exit with the real platform: a real product process,
// real handles, real five-second sleeps. Slow (ten to fifteen seconds), so in
// a suite of its own that a quick run can filter out. Nothing here depends on
// the machine's speed: a product runs until the test ends it, and every wait
// is for an event, with a deadline far beyond what any machine needs.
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

#include <csignal>
extern char** environ;
#endif

#include "app/cleanup.h"
#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "fake/fake_platform.h"
#include "framework/application.h"
#include "platform/forwarding_platform.h"
#include "real_process_waits.h"

using namespace std::chrono_literals;
using real_process::WaitUntil;

namespace {

// Longer than any wait here may take.
constexpr std::uint32_t kPatienceMs = 60'000;
// A product that runs until the test ends it (ten minutes at the most).
constexpr int kRunsUntilEnded = 600'000;

// A launched product: the handle the program tracks, and a second one of the
// test's own to watch the process from outside.
struct Launched {
    ProcessHandle handle = kNoProcess;
    ProcessHandle watch = kNoProcess;
};

std::string SleeperPath()
{
    std::string path = real_process::BuildFolder() + "larkspan_sleeper";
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

// Ends a product from outside, as a user closing it would.
void EndProduct(const Launched& product)
{
#ifdef _WIN32
    TerminateProcess(reinterpret_cast<HANDLE>(product.watch), 1);
#else
    syscall(SYS_pidfd_send_signal, static_cast<int>(product.watch - 1), SIGKILL, nullptr, 0);
#endif
}

// The real platform, counting the sleeps the cleanup thread begins: once it
// begins its second, it has looked at the process table once.
class CleanupWatchingPlatform : public ForwardingPlatform {
public:
    CleanupWatchingPlatform() : ForwardingPlatform(NativePlatform()) {}
    void Sleep(std::uint32_t ms) override
    {
        if (std::this_thread::get_id() == cleanupThread.load()) ++cleanupSleeps;
        ForwardingPlatform::Sleep(ms);
    }

    std::atomic<std::thread::id> cleanupThread{};
    std::atomic<int> cleanupSleeps{0};
};

// Outlives every test: a cleanup thread left behind by a failed test keeps
// calling it.
CleanupWatchingPlatform& WatchingPlatform()
{
    static CleanupWatchingPlatform platform;
    return platform;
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
    const Launched running = LaunchSleeper(kRunsUntilEnded, 0);
    ASSERT_NE(running.handle, kNoProcess);
    std::uint32_t code = 0;
    EXPECT_TRUE(Sys().GetExitCodeProcess(running.handle, code));
    EXPECT_EQ(code, kStillActive);
    EXPECT_TRUE(ProcessStillRunning(running.handle));
    EndProduct(running);
    EXPECT_EQ(Sys().WaitForSingleObject(running.watch, kPatienceMs), WaitResult::Signaled);
    EXPECT_FALSE(ProcessStillRunning(running.handle));
    Sys().CloseHandle(running.handle);
    Sys().CloseHandle(running.watch);

#ifdef _WIN32
    const std::uint32_t endCode = kStillActive;  // ends with the code that also means "running"
#else
    const std::uint32_t endCode = 3;  // exit codes stop at 255 here: 259 cannot happen
#endif
    const Launched quick = LaunchSleeper(0, static_cast<int>(endCode));
    ASSERT_NE(quick.handle, kNoProcess);
    EXPECT_EQ(Sys().WaitForSingleObject(quick.watch, kPatienceMs), WaitResult::Signaled);
    EXPECT_TRUE(Sys().GetExitCodeProcess(quick.handle, code));
    EXPECT_EQ(code, endCode);
    EXPECT_FALSE(ProcessStillRunning(quick.handle));
    Sys().CloseHandle(quick.handle);
    Sys().CloseHandle(quick.watch);
}

TEST_F(RealCleanup, ExitWaitsForTheProductThenTheFolderGoes)
{
    ASSERT_TRUE(FileExists(SleeperPath())) << SleeperPath();
    CleanupWatchingPlatform& platform = WatchingPlatform();
    platform.cleanupSleeps = 0;
    InstallPlatform(&platform);
    ASSERT_TRUE(CreateWorkFolder());
    folder_ = workFolderPath;
    WriteFileText(folder_ + "index.html", "<html>");

    const Launched product = LaunchSleeper(kRunsUntilEnded, 0);
    ASSERT_NE(product.handle, kNoProcess);
    RegisterLaunchedProcess(product.handle);

    // The window closes: exit waits on its own thread from here on.
    std::atomic<bool> exitReturned{false};
    int result = -1;
    std::thread exiting([&] {
        CLarkspanApp app;
        result = app.ExitInstance();
        exitReturned = true;
    });
    // Whatever fails below, the product ends and exit is let go before the
    // test does.
    struct Release {
        const Launched& product;
        std::atomic<bool>& exitReturned;
        std::thread& exiting;
        ~Release()
        {
            EndProduct(product);
            while (!exitReturned) {
                exitState.store(CleanupDone);
                std::this_thread::sleep_for(20ms);
            }
            exiting.join();
            Sys().CloseHandle(product.watch);
        }
    } release{product, exitReturned, exiting};

    // The cleanup thread starts after exit has been asked for, so its very
    // first look at the table sees a request to exit and a running product.
    ASSERT_TRUE(WaitUntil([] { return exitState.load() == ExitRequested; }));
    ASSERT_TRUE(Sys().BeginThread([&platform] {
        platform.cleanupThread = std::this_thread::get_id();
        CleanupThreadProc();
    }));
    ASSERT_TRUE(WaitUntil([&] { return platform.cleanupSleeps.load() >= 2; }));
    EXPECT_TRUE(FileExists(folder_)) << "removed while the product runs";
    EXPECT_EQ(exitState.load(), ExitRequested);
    EXPECT_FALSE(exitReturned.load()) << "exit returned while the product runs";
    EXPECT_NE(processTable[0].load(), kNoProcess);

    // Once the product has ended, the next look closes its handle and removes
    // the folder, and exit returns.
    EndProduct(product);
    ASSERT_TRUE(WaitUntil([&] { return exitReturned.load(); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(exitState.load(), CleanupDone);
    EXPECT_FALSE(FileExists(folder_));
    EXPECT_EQ(processTable[0].load(), kNoProcess);
}
