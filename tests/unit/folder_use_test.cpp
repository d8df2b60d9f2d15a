// Who uses a work folder, on the real platform, with real launched products:
// what a product does in the folder keeps it in use, what it left alone does
// not; on Linux a launched product holds a copy of the folder's lock, which
// keeps a later run from taking it, and which alone does not count as use.
//
// Each scenario runs in a process of its own (a death test that is expected
// to exit 0): the lock handed to launches, and on Windows the job, last for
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
#include <unistd.h>
#endif

#include "app/work_folder_lock.h"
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

std::string FreshFolder()
{
    const fs::path folder = fs::temp_directory_path() / ("larkspan-use-" + std::to_string(std::rand()) + "-" +
                                                         std::to_string(std::chrono::steady_clock::now()
                                                                            .time_since_epoch()
                                                                            .count()));
    fs::create_directories(folder);
    // As /proc and the system name it: no link on the way.
    return fs::canonical(folder).string() + kPathSeparator;
}

FolderUse UseOf(const std::string& folder)
{
    return WorkFolderLock::UseByOthers(folder);
}

bool Unused(const std::string& folder)
{
    return UseOf(folder) == FolderUse::Unused;
}

bool Used(const std::string& folder)
{
    return UseOf(folder) == FolderUse::Used;
}

ProcessHandle Launch(const std::string& file)
{
    ProcessHandle process = kNoProcess;
    if (!Sys().ShellExecuteEx(file, process) || process == kNoProcess) Fail("starting " + file);
    return process;
}

void WaitForEnd(ProcessHandle process, const std::string& what)
{
    if (Sys().WaitForSingleObject(process, 60'000) != WaitResult::Signaled) Fail(what + " never ended");
    Sys().CloseHandle(process);
}

[[noreturn]] void RemoveAndPass(const std::string& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
    std::exit(0);
}

#ifdef _WIN32

// A program copied into the folder is in use while it runs; one that a
// product started from elsewhere is not, though it is the product's child.
void UseFollowsTheProgramsInTheFolder()
{
    InstallPlatform(&NativePlatform());
    if (!Sys().AssignProcessToJobObject()) Fail("entering the job");
    const std::string folder = FreshFolder();
    const std::string outside = FreshFolder();
    if (!Unused(folder)) Fail("used before anything was launched");

    const std::string probe = real_process::BuildFolder() + "larkspan_launch_probe.exe";
    const std::string inside = folder + "Reader.exe";
    const std::string daemon = outside + "Agent.exe";
    if (!CopyFileA(probe.c_str(), inside.c_str(), FALSE) || !CopyFileA(probe.c_str(), daemon.c_str(), FALSE)) {
        Fail("copying the launch probe");
    }

    const ProcessHandle reader = Launch(inside);
    if (!WaitUntil([&] { return fs::exists(inside + ".started"); })) Fail("the reader never started");
    if (!Used(folder)) Fail("the program running from the folder is not seen");
    WriteFileText(inside + ".release", "0");
    WaitForEnd(reader, "the reader");
    if (!WaitUntil([&] { return Unused(folder); })) Fail("still used after the reader ended");

    // The product starts an agent that lies elsewhere and ends at once.
    const std::string starter = folder + "Setup.bat";
    WriteFileText(starter, "@echo off\r\nstart \"\" \"" + daemon + "\"\r\n");
    WaitForEnd(Launch(starter), "the starter");
    if (!WaitUntil([&] { return fs::exists(daemon + ".started"); })) Fail("the agent never started");
    if (!Unused(folder)) Fail("the agent outside the folder counts as using it");
    WriteFileText(daemon + ".release", "0");

    std::error_code error;
    fs::remove_all(outside, error);
    RemoveAndPass(folder);
}

#else

pid_t PidIn(const std::string& file)
{
    if (!WaitUntil([&] { return fs::exists(file); })) Fail(file + " never written");
    return static_cast<pid_t>(std::atol(ReadFileText(file).c_str()));
}

// A product that changed to '/', and so holds nothing of the folder but the
// lock it inherited, does not use the folder; yet while it lives, nobody else
// takes the lock. One that changed into the folder uses it.
void UseAndTheLockFollowTheProducts()
{
    InstallPlatform(&NativePlatform());
    const std::string folder = FreshFolder();
    WorkFolderLock lock = WorkFolderLock::Create(folder);
    if (!lock.Held()) Fail("taking the lock");
    lock.HandToLaunches();
    if (!Unused(folder)) Fail("used before anything was launched");

    // The script writes its process id (before it leaves) and becomes a
    // sleeper that holds nothing of ours but what it inherited.
    const auto write = [&](const std::string& name, const std::string& whereTo) {
        WriteFileText(folder + name + ".sh", "#!/bin/sh\n"
                                             "dir=$(dirname \"$0\")\n"
                                             "echo $$ >\"$dir/" + name + ".draft\"\n"
                                             "mv \"$dir/" + name + ".draft\" \"$dir/" + name + ".pid\"\n"
                                             "cd " + whereTo + " && exec sleep 600\n");
    };
    write("Away", "/");
    write("Inside", "\"$dir\"");

    const ProcessHandle away = Launch(folder + "Away.sh");
    const pid_t awayPid = PidIn(folder + "Away.pid");
    if (!WaitUntil([&] { return fs::read_symlink("/proc/" + std::to_string(awayPid) + "/cwd") == "/"; })) {
        Fail("the product never left the folder");
    }
    if (!WaitUntil([&] { return Unused(folder); })) Fail("a product holding only the lock counts as using the folder");
    if (Sys().FolderUsedByOthers(folder, "") != FolderUse::Used) Fail("the inherited lock file is not seen at all");

    // This run ends (its own lock goes): the product's copy still holds it.
    lock.Release();
    if (WorkFolderLock::TakeLeftBehind(folder).Held()) Fail("the lock was taken while a product holds it");

    const ProcessHandle inside = Launch(folder + "Inside.sh");
    const pid_t insidePid = PidIn(folder + "Inside.pid");
    if (!WaitUntil([&] { return Used(folder); })) Fail("a product in the folder does not count as using it");

    kill(insidePid, SIGKILL);
    WaitForEnd(inside, "the product in the folder");
    kill(awayPid, SIGKILL);
    WaitForEnd(away, "the product that left");
    if (!Unused(folder)) Fail("still used after the products ended");
    if (!WorkFolderLock::TakeLeftBehind(folder).Held()) Fail("the lock is still held after the products ended");
    RemoveAndPass(folder);
}

#endif

}  // namespace

TEST(FolderUse, FollowsWhatTheLaunchedProductsDo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#ifdef _WIN32
    EXPECT_EXIT(UseFollowsTheProgramsInTheFolder(), ::testing::ExitedWithCode(0), "");
#else
    EXPECT_EXIT(UseAndTheLockFollowTheProducts(), ::testing::ExitedWithCode(0), "");
#endif
}
