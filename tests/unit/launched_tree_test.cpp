// The trees of launched products on the real platform: a product that starts
// a helper and ends at once leaves the helper counted until it ends, and on
// Linux the helper, reparented to us, is reaped once it has ended, while a
// child of ours that no product started is neither counted nor reaped.
//
// Each scenario runs in a process of its own (a death test that is expected
// to exit 0): entering the job, or becoming the reaper of orphans, lasts for
// the rest of a process, which the other tests must not inherit. A failed
// step prints what went wrong and exits 1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "fake/fake_platform.h"
#include "platform/platform.h"
#include "real_process_waits.h"

namespace fs = std::filesystem;
using real_process::WaitUntil;

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// -1 when the count is not available.
long TreeCount()
{
    std::uint32_t active = 0;
    return Sys().QueryInformationJobObject(active) ? static_cast<long>(active) : -1;
}

std::string FreshFolder()
{
    const fs::path folder = fs::temp_directory_path() / ("larkspan-tree-" + std::to_string(std::rand()) + "-" +
                                                         std::to_string(std::chrono::steady_clock::now()
                                                                            .time_since_epoch()
                                                                            .count()));
    fs::create_directories(folder);
    return folder.string() + kPathSeparator;
}

// Enters the tree of launched products (the job on Windows; on Linux, this
// process becomes the reaper of orphans), which has no count before and
// counts nothing at first; then starts the product and waits until it ends.
void EnterTheTreeAndRunTheProduct(const std::string& product)
{
    if (TreeCount() != -1) Fail("a count before entering the tree");
    if (!Sys().AssignProcessToJobObject()) Fail("entering the tree");
    if (TreeCount() != 0) Fail("nothing launched yet, yet " + std::to_string(TreeCount()));

    ProcessHandle process = kNoProcess;
    if (!Sys().ShellExecuteEx(product, process) || process == kNoProcess) Fail("starting " + product);
    if (Sys().WaitForSingleObject(process, 60'000) != WaitResult::Signaled) Fail(product + " never ended");
    Sys().CloseHandle(process);
}

// Once every helper has ended: nothing is counted any more.
void WaitUntilNothingIsCounted()
{
    if (!WaitUntil([] { return TreeCount() == 0; })) {
        Fail("still counted after the helpers ended: " + std::to_string(TreeCount()));
    }
}

[[noreturn]] void RemoveAndPass(const std::string& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
    std::exit(0);
}

#ifdef _WIN32

// A batch file starts the helper (the launch probe) and ends at once.
void HelperOutlivesTheProduct()
{
    InstallPlatform(&NativePlatform());
    const std::string folder = FreshFolder();
    const std::string helper = folder + "Helper.exe";
    if (!CopyFileA((real_process::BuildFolder() + "larkspan_launch_probe.exe").c_str(), helper.c_str(), FALSE)) {
        Fail("copying the launch probe");
    }
    const std::string product = folder + "Starter.bat";
    WriteFileText(product, "@echo off\r\nstart \"\" \"" + helper + "\"\r\n");

    EnterTheTreeAndRunTheProduct(product);
    if (!WaitUntil([&] { return fs::exists(helper + ".started"); })) Fail("the helper never started");
    if (TreeCount() < 1) Fail("the helper runs but is not counted");

    WriteFileText(helper + ".release", "0");
    WaitUntilNothingIsCounted();
    RemoveAndPass(folder);
}

#else

bool Exists(pid_t pid)
{
    return kill(pid, 0) == 0 || errno != ESRCH;
}

char StateOf(pid_t pid)
{
    const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

pid_t ParentOf(pid_t pid)
{
    const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos ? 0 : static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
}

// Writes a shell script that records its process id in NAME.pid beside it,
// starts what `then` says in the background, and runs until NAME.release
// appears beside it.
void WriteWaiter(const std::string& folder, const std::string& name, const std::string& then)
{
    WriteFileText(folder + name + ".sh",
          "dir=$(dirname \"$0\")\n" + then +
              "echo $$ >\"$dir/" + name + ".draft\"\n"
              "mv \"$dir/" + name + ".draft\" \"$dir/" + name + ".pid\"\n"
              "while [ ! -e \"$dir/" + name + ".release\" ]; do sleep 0.05; done\n");
}

// A script starts a helper in the background and ends at once; the helper
// starts one of its own, which outlives the helper in turn.
void HelperOutlivesTheProduct()
{
    InstallPlatform(&NativePlatform());
    const std::string folder = FreshFolder();
    const std::string product = folder + "Starter.sh";
    WriteFileText(product, "#!/bin/sh\nsh \"$(dirname \"$0\")/helper.sh\" &\nexit 0\n");
    WriteWaiter(folder, "helper", "sh \"$dir/inner.sh\" &\n");
    WriteWaiter(folder, "inner", "");

    EnterTheTreeAndRunTheProduct(product);
    if (!WaitUntil([&] { return fs::exists(folder + "helper.pid") && fs::exists(folder + "inner.pid"); })) {
        Fail("the helpers never started");
    }
    const pid_t helper = static_cast<pid_t>(std::atol(ReadFileText(folder + "helper.pid").c_str()));
    const pid_t inner = static_cast<pid_t>(std::atol(ReadFileText(folder + "inner.pid").c_str()));
    if (!WaitUntil([&] { return ParentOf(helper) == getpid(); })) Fail("the helper was not reparented to us");
    // The inner one is the helper's child: the helper alone stands for both.
    if (TreeCount() != 1) Fail("the helper runs, counted " + std::to_string(TreeCount()));

    // A child that no product started (as the web engine's are) ends: it is
    // neither counted nor reaped, its exit is left to whoever waits for it.
    char shell[] = "/bin/sh";
    char option[] = "-c";
    char body[] = "exit 7";
    char* argv[] = {shell, option, body, nullptr};
    pid_t other = 0;
    if (posix_spawn(&other, shell, nullptr, nullptr, argv, environ) != 0) Fail("starting an unmarked child");
    if (!WaitUntil([&] { return StateOf(other) == 'Z'; })) Fail("the unmarked child never ended");
    if (TreeCount() != 1) Fail("the unmarked child changed the count to " + std::to_string(TreeCount()));
    int status = 0;
    if (waitpid(other, &status, WNOHANG) != other || !WIFEXITED(status) || WEXITSTATUS(status) != 7) {
        Fail("the unmarked child's exit was taken from its waiter");
    }

    // The helper ends: the inner one comes to us and is counted in its place.
    WriteFileText(folder + "helper.release", "");
    if (!WaitUntil([&] { return ParentOf(inner) == getpid(); })) Fail("the inner helper was not reparented to us");
    // Reaped by the count, which looks at the ended ones too.
    if (!WaitUntil([&] { return TreeCount() >= 0 && !Exists(helper); })) Fail("the ended helper was left a zombie");
    if (TreeCount() != 1) Fail("the inner helper runs, counted " + std::to_string(TreeCount()));

    WriteFileText(folder + "inner.release", "");
    WaitUntilNothingIsCounted();
    if (!WaitUntil([&] { return !Exists(inner); })) Fail("the inner helper was left a zombie");
    RemoveAndPass(folder);
}

#endif

}  // namespace

TEST(LaunchedTree, AHelperThatOutlivesItsProductIsCountedUntilItEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(HelperOutlivesTheProduct(), ::testing::ExitedWithCode(0), "");
}
