// The process table, the cleanup thread and exit, over the fake platform. The
// cleanup thread is a real thread; its sleeps and those of ExitInstance return
// at once, and a small harness keeps the two threads in step so that every run
// takes the same road.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/cleanup.h"
#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "framework/application.h"

namespace fs = std::filesystem;

namespace {

// Thrown out of the cleanup thread's sleep to end a thread that, in the
// program, would only end with the process.
struct StopCleanup {};

// Runs CleanupThreadProc on a thread started through the platform. Each sleep
// of the cleanup thread counts a cycle; each sleep of ExitInstance (on the
// test thread) lasts until the cleanup thread has begun its next cycle or has
// finished, as a real five-second sleep would.
class CleanupRun {
public:
    // When waitForExit is set, the first cycle begins only once ExitInstance
    // has asked for the exit, so that no scan runs while the state is 0.
    CleanupRun(FakePlatform& fake, bool waitForExit) : fake_(fake), waitForExit_(waitForExit)
    {
        fake_.onSleep = [this](std::uint32_t ms) { OnSleep(ms); };
    }

    ~CleanupRun()
    {
        Stop();
        fake_.onSleep = nullptr;
    }

    // Runs on the cleanup thread after its n-th sleep (from 1), before the scan.
    std::function<void(int)> onCycle;

    bool Start()
    {
        return Sys().BeginThread([this] {
            {
                std::lock_guard lock(mutex_);
                cleanupThread_ = std::this_thread::get_id();
            }
            unsigned result = 1;
            try {
                result = CleanupThreadProc();
            } catch (const StopCleanup&) {
            }
            std::lock_guard lock(mutex_);
            result_ = result;
            finished_ = true;
            changed_.notify_all();
        });
    }

    // Waits on the test thread until the cleanup thread has begun cycle n.
    void WaitForCycle(int n)
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kPatience, [&] { return cycles_ >= n || finished_; })) {
            throw std::runtime_error("the cleanup thread did not get to its cycle");
        }
    }

    // Makes the cleanup thread leave at its next sleep and waits for it.
    void Stop()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            changed_.notify_all();
        }
        fake_.JoinThreads();
    }

    int Cycles()
    {
        std::lock_guard lock(mutex_);
        return cycles_;
    }
    int ExitSleeps()
    {
        std::lock_guard lock(mutex_);
        return exitSleeps_;
    }
    std::vector<std::uint32_t> SleepLengths()
    {
        std::lock_guard lock(mutex_);
        return lengths_;
    }
    // The thread's own result; 1 until it returned from CleanupThreadProc.
    unsigned Result()
    {
        std::lock_guard lock(mutex_);
        return result_;
    }

private:
    // A safety net against a hung test, never part of what is tested.
    static constexpr auto kPatience = std::chrono::seconds(30);
    static constexpr int kMaxCycles = 100;

    void OnSleep(std::uint32_t ms)
    {
        std::unique_lock lock(mutex_);
        lengths_.push_back(ms);
        if (std::this_thread::get_id() == cleanupThread_) {
            if (waitForExit_ && !changed_.wait_for(lock, kPatience, [&] { return exitSleeps_ > 0 || stop_; })) {
                ADD_FAILURE() << "exit was never asked for";
                throw StopCleanup{};
            }
            if (stop_) throw StopCleanup{};
            // Once exit is asked for, every test ends in a few cycles; more
            // means the thread would wait for ever.
            if (waitForExit_ && cycles_ == kMaxCycles) {
                ADD_FAILURE() << "the cleanup thread never got done";
                throw StopCleanup{};
            }
            const int cycle = ++cycles_;
            changed_.notify_all();
            const auto hook = onCycle;
            lock.unlock();
            if (hook) hook(cycle);
            return;
        }
        // Exit sleeps again only while the state is still 1; with the thread
        // gone nobody would ever change it.
        if (finished_) throw std::runtime_error("exit waits for a cleanup thread that has ended");
        ++exitSleeps_;
        changed_.notify_all();
        const int seen = cycles_;
        if (!changed_.wait_for(lock, kPatience, [&] { return cycles_ > seen || finished_ || stop_; })) {
            throw std::runtime_error("exit waits for a cleanup thread that does not run");
        }
    }

    FakePlatform& fake_;
    const bool waitForExit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread::id cleanupThread_;
    int cycles_ = 0;
    int exitSleeps_ = 0;
    bool stop_ = false;
    bool finished_ = false;
    unsigned result_ = 1;
    std::vector<std::uint32_t> lengths_;
};

class CleanupTest : public ::testing::Test {
protected:
    CleanupTest()
    {
        ResetCleanupState();
        AfxResetApplicationState();
    }
    ~CleanupTest() override { ResetCleanupState(); }

    // A work folder with a page, a hidden product copy and a picture.
    std::string MakeWorkFolder()
    {
        EXPECT_TRUE(CreateWorkFolder());
        WriteFileText(workFolderPath + "index.html", "<html>");
        WriteFileText(workFolderPath + ".Reader.exe", "MZ");
        WriteFileText(workFolderPath + "cover.gif", "GIF89a");
        return workFolderPath;
    }

    // Records which thread removed a folder, and the exit state while it
    // did; fails nothing.
    struct Removal {
        std::thread::id thread;
        std::int32_t exitState;
    };
    void WatchRemoval(std::vector<Removal>& removals)
    {
        fake.FailWhen(FakePlatform::Op::RemoveDirectory, [&removals](const std::string&) {
            removals.push_back({std::this_thread::get_id(), exitState.load()});
            return false;
        });
    }
    // The folder was removed once, by the cleanup thread, after exit was
    // asked for: exit itself only waited.
    static void ExpectRemovedByTheCleanupThread(const std::vector<Removal>& removals)
    {
        ASSERT_EQ(removals.size(), 1u);
        EXPECT_NE(removals[0].thread, std::this_thread::get_id());
        EXPECT_EQ(removals[0].exitState, ExitRequested);
    }

    // Exit removes the folder itself, without a wait.
    void ExpectExitRemovesTheFolderAtOnce(const std::string& folder)
    {
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(exitState.load(), ExitRunning);
        EXPECT_EQ(fake.sleptMs.load(), 0u);
    }
    // Exit waits until the cleanup thread is done, and the folder is gone.
    void ExpectExitWaitsForTheCleanup(const std::string& folder)
    {
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(exitState.load(), CleanupDone);
        EXPECT_FALSE(fs::exists(folder));
    }

    FakePlatform fake;
    HeadlessBackend ui;
    CLarkspanApp app;
};

bool AllFiveSeconds(const std::vector<std::uint32_t>& lengths)
{
    for (std::uint32_t ms : lengths) {
        if (ms != kCleanupPeriodMs) return false;
    }
    return !lengths.empty();
}

}  // namespace

TEST_F(CleanupTest, RegisterKeepsLaunchOrderAndSkipsNoHandle)
{
    const ProcessHandle a = fake.StartProcess();
    const ProcessHandle b = fake.StartProcess();
    RegisterLaunchedProcess(a);
    RegisterLaunchedProcess(kNoProcess);  // the shell started nothing new
    RegisterLaunchedProcess(b);
    EXPECT_EQ(processCount.load(), 2);
    EXPECT_EQ(processTable[0].load(), a);
    EXPECT_EQ(processTable[1].load(), b);
    EXPECT_EQ(processTable[2].load(), kNoProcess);
}

TEST_F(CleanupTest, StillRunningNeedsTheCodeAndAnUnsignaledProcess)
{
    const ProcessHandle running = fake.StartProcess();
    const ProcessHandle endedZero = fake.StartProcess();
    const ProcessHandle endedOne = fake.StartProcess();
    const ProcessHandle ended259 = fake.StartProcess();
    const ProcessHandle codeUnknown = fake.StartProcess();
    const ProcessHandle waitFails = fake.StartProcess();
    fake.EndProcess(endedZero, 0);
    fake.EndProcess(endedOne, 1);
    fake.EndProcess(ended259, kStillActive);  // ended, with the code that means "running"
    fake.FailWhen(FakePlatform::Op::GetExitCodeProcess,
                  [&](const std::string& h) { return h == std::to_string(codeUnknown); });
    fake.FailWhen(FakePlatform::Op::WaitForSingleObject,
                  [&](const std::string& h) { return h == std::to_string(waitFails); });

    const struct {
        const char* what;
        ProcessHandle process;
        bool running;
    } cases[] = {
        {"running", running, true},
        {"ended with 0", endedZero, false},
        {"ended with 1", endedOne, false},
        {"ended with 259", ended259, false},
        {"exit code not available", codeUnknown, false},
        {"wait fails", waitFails, false},
        {"no handle", kNoProcess, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessStillRunning(c.process), c.running) << c.what;
    }
}

TEST_F(CleanupTest, ExitWithNothingTrackedRemovesTheFolderAtOnce)
{
    ExpectExitRemovesTheFolderAtOnce(MakeWorkFolder());
}

TEST_F(CleanupTest, ExitAfterTheThreadClosedEveryHandleDoesNotWait)
{
    const std::string folder = MakeWorkFolder();
    const ProcessHandle product = fake.StartProcess();
    RegisterLaunchedProcess(product);
    fake.EndProcess(product, 0);

    CleanupRun run(fake, /*waitForExit=*/false);
    ASSERT_TRUE(run.Start());
    run.WaitForCycle(2);  // the first cycle's scan is over
    EXPECT_TRUE(fake.IsClosed(product));
    EXPECT_EQ(processTable[0].load(), kNoProcess);
    EXPECT_EQ(processCount.load(), 1);
    // While nobody asked for the exit, the thread leaves the folder alone.
    EXPECT_TRUE(FileExists(folder + "index.html"));

    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(exitState.load(), ExitRunning);
    EXPECT_EQ(run.ExitSleeps(), 0);
}

TEST_F(CleanupTest, ExitWaitsUntilTheThreadHasSeenTheProductEnd)
{
    const std::string folder = MakeWorkFolder();
    const ProcessHandle product = fake.StartProcess();
    RegisterLaunchedProcess(product);
    std::vector<Removal> removals;
    WatchRemoval(removals);

    CleanupRun run(fake, /*waitForExit=*/true);
    std::vector<bool> folderWhileRunning;
    run.onCycle = [&](int cycle) {
        folderWhileRunning.push_back(FileExists(folder + ".Reader.exe"));
        if (cycle == 3) fake.EndProcess(product, 0);
    };
    ASSERT_TRUE(run.Start());

    ExpectExitWaitsForTheCleanup(folder);
    EXPECT_TRUE(fake.IsClosed(product));
    EXPECT_EQ(processTable[0].load(), kNoProcess);
    run.Stop();
    EXPECT_EQ(run.Result(), 0u);
    // Two cycles saw the product run, the third saw it end and cleaned up.
    EXPECT_EQ(run.Cycles(), 3);
    EXPECT_EQ(folderWhileRunning, (std::vector<bool>{true, true, true}));
    EXPECT_GE(run.ExitSleeps(), 1);
    EXPECT_TRUE(AllFiveSeconds(run.SleepLengths()));
    ExpectRemovedByTheCleanupThread(removals);
}

TEST_F(CleanupTest, ProductEndedWithCode259IsNotWaitedForEver)
{
    const std::string folder = MakeWorkFolder();
    const ProcessHandle product = fake.StartProcess();
    RegisterLaunchedProcess(product);
    fake.EndProcess(product, kStillActive);

    CleanupRun run(fake, /*waitForExit=*/true);
    ASSERT_TRUE(run.Start());
    ExpectExitWaitsForTheCleanup(folder);
    EXPECT_TRUE(fake.IsClosed(product));
    run.Stop();
    EXPECT_EQ(run.Cycles(), 1);
}

TEST_F(CleanupTest, FiveHundredAreTrackedAndTheNextIsNot)
{
    const std::string folder = MakeWorkFolder();
    std::vector<ProcessHandle> tracked;
    for (int i = 0; i < kProcessTableSize; ++i) {
        tracked.push_back(fake.StartProcess());
        RegisterLaunchedProcess(tracked.back());
    }
    const ProcessHandle untracked = fake.StartProcess();
    RegisterLaunchedProcess(untracked);
    EXPECT_EQ(processCount.load(), kProcessTableSize);
    for (int i = 0; i < kProcessTableSize; ++i) EXPECT_NE(processTable[i].load(), untracked);

    // The 500 end; the 501st runs on, yet exit does not wait for it.
    CleanupRun run(fake, /*waitForExit=*/true);
    run.onCycle = [&](int cycle) {
        if (cycle == 2) {
            for (ProcessHandle p : tracked) fake.EndProcess(p, 0);
        }
    };
    ASSERT_TRUE(run.Start());
    ExpectExitWaitsForTheCleanup(folder);
    run.Stop();
    EXPECT_EQ(run.Cycles(), 2);
    for (ProcessHandle p : tracked) EXPECT_TRUE(fake.IsClosed(p));
    EXPECT_FALSE(fake.IsClosed(untracked));
    EXPECT_EQ(processCount.load(), kProcessTableSize);
}

TEST_F(CleanupTest, LaunchesWhileTheThreadScans)
{
    CleanupRun run(fake, /*waitForExit=*/false);
    ASSERT_TRUE(run.Start());

    std::vector<ProcessHandle> products;
    for (int i = 0; i < 200; ++i) {
        products.push_back(fake.StartProcess());
        if (i % 2 == 0) fake.EndProcess(products.back(), 0);
        RegisterLaunchedProcess(products.back());
    }
    // Cycle n + 2 begins after a scan that began after the last launch.
    run.WaitForCycle(run.Cycles() + 2);
    run.Stop();

    EXPECT_EQ(processCount.load(), 200);
    for (int i = 0; i < 200; ++i) {
        const bool ended = i % 2 == 0;
        EXPECT_EQ(fake.IsClosed(products[i]), ended) << i;
        EXPECT_EQ(processTable[i].load(), ended ? kNoProcess : products[i]) << i;
    }
    EXPECT_EQ(exitState.load(), ExitRunning);
}

TEST_F(CleanupTest, ExitWithoutAWorkFolderDeletesNothing)
{
    // Start-up failed before the folder existed: nothing anywhere is touched.
    std::vector<std::string> listings, deletions, removals;
    fake.FailWhen(FakePlatform::Op::FindFiles, [&](const std::string& p) {
        listings.push_back(p);
        return false;
    });
    fake.FailWhen(FakePlatform::Op::DeleteFile, [&](const std::string& p) {
        deletions.push_back(p);
        return false;
    });
    fake.FailWhen(FakePlatform::Op::RemoveDirectory, [&](const std::string& p) {
        removals.push_back(p);
        return false;
    });
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_TRUE(listings.empty());
    EXPECT_TRUE(deletions.empty());
    EXPECT_TRUE(removals.empty());
    EXPECT_EQ(exitState.load(), ExitRunning);
}

TEST_F(CleanupTest, AFileThatCannotBeDeletedKeepsTheFolderQuietly)
{
    const std::string folder = MakeWorkFolder();
    WriteFileText(folder + "open.doc", "still open");
    fake.FailWhen(FakePlatform::Op::DeleteFile, [](const std::string& p) { return p.ends_with("open.doc"); });
    const ProcessHandle product = fake.StartProcess();
    RegisterLaunchedProcess(product);

    CleanupRun run(fake, /*waitForExit=*/true);
    run.onCycle = [&](int) { fake.EndProcess(product, 0); };
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(app.ExitInstance(), 0);

    // The cleanup is over even though the folder stays behind.
    EXPECT_EQ(exitState.load(), CleanupDone);
    EXPECT_TRUE(FileExists(folder + "open.doc"));
    EXPECT_FALSE(FileExists(folder + "index.html"));
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST(ExitMustWait, WaitsForTrackedProductsAndForWhatUsesTheFolder)
{
    const struct {
        int trackedRunning;
        FolderUse use;
        bool waits;
    } cases[] = {
        {0, FolderUse::Unused, false},
        {1, FolderUse::Unused, true},
        {0, FolderUse::Used, true},
        {2, FolderUse::Used, true},
        // Unseen use would make exit wait for ever: it holds nothing.
        {0, FolderUse::Unknown, false},
        {1, FolderUse::Unknown, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExitMustWait(c.trackedRunning, c.use), c.waits)
            << c.trackedRunning << " running, use " << static_cast<int>(c.use);
    }
}

TEST_F(CleanupTest, ExitWaitsForAHelperThatUsesTheFolderAfterItsProductEnded)
{
    // The product's own process ended and its handle is closed before exit:
    // only the helper it started runs, from a file in the folder.
    const std::string folder = MakeWorkFolder();
    const ProcessHandle product = fake.StartProcess();
    RegisterLaunchedProcess(product);
    fake.EndProcess(product, 0);
    fake.UseByOthers(folder + ".Reader.exe");
    std::vector<Removal> removals;
    WatchRemoval(removals);

    CleanupRun run(fake, /*waitForExit=*/false);
    std::vector<bool> folderWhileHelperRuns;
    int roundsAfterExit = 0;
    run.onCycle = [&](int) {
        if (exitState.load() != ExitRequested) return;
        folderWhileHelperRuns.push_back(FileExists(folder + ".Reader.exe"));
        if (++roundsAfterExit == 3) fake.EndUseByOthers(folder + ".Reader.exe");
    };
    ASSERT_TRUE(run.Start());
    run.WaitForCycle(2);
    ASSERT_TRUE(fake.IsClosed(product));
    ASSERT_EQ(processTable[0].load(), kNoProcess);

    ExpectExitWaitsForTheCleanup(folder);
    EXPECT_EQ(folderWhileHelperRuns, (std::vector<bool>{true, true, true}));
    ExpectRemovedByTheCleanupThread(removals);
}

TEST_F(CleanupTest, ALaunchWithoutAHandleHoldsExitWhileItUsesTheFolder)
{
    const std::string folder = MakeWorkFolder();
    RegisterLaunchedProcess(kNoProcess);
    EXPECT_EQ(processCount.load(), 0);
    fake.UseByOthers(folder + "cover.gif");

    CleanupRun run(fake, /*waitForExit=*/true);
    run.onCycle = [&](int cycle) {
        EXPECT_TRUE(FileExists(folder + "index.html")) << cycle;
        if (cycle == 2) fake.EndUseByOthers(folder + "cover.gif");
    };
    ASSERT_TRUE(run.Start());
    ExpectExitWaitsForTheCleanup(folder);
    run.Stop();
    EXPECT_EQ(run.Cycles(), 2);
}

TEST_F(CleanupTest, WhatDoesNotUseTheFolderDoesNotHoldExit)
{
    const struct {
        const char* what;
        std::string usedPath;  // relative to the temporary directory's parent; "" none
        bool useUnknown;
    } cases[] = {
        {"nothing launched, nothing uses it", "", false},
        {"a daemon that went elsewhere", "elsewhere/daemon.log", false},
        {"a descendant that holds only its inherited copy of the lock", std::string("@") + kWorkFolderLockName,
         false},
        {"launched, but the system does not show what uses the folder", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetCleanupState();
        fake.sleptMs = 0;
        const std::string folder = MakeWorkFolder();
        std::string used;
        if (c.usedPath.starts_with("@")) {
            used = folder + c.usedPath.substr(1);
        } else if (!c.usedPath.empty()) {
            used = fake.Root() + c.usedPath;
        }
        if (!used.empty()) fake.UseByOthers(used);
        fake.FailWhen(FakePlatform::Op::FolderUsedByOthers, [&c](const std::string&) { return c.useUnknown; });
        RegisterLaunchedProcess(kNoProcess);
        ExpectExitRemovesTheFolderAtOnce(folder);
        if (!used.empty()) fake.EndUseByOthers(used);
    }
}

TEST_F(CleanupTest, EndedFromOutsideExitWaitsForNothingAndLeavesOnlyAFolderInUse)
{
    const struct {
        const char* what;
        bool folderUsed;
    } cases[] = {
        {"a product still uses the folder: it stays for a later run", true},
        {"the tracked product uses nothing in it: the folder goes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetCleanupState();
        const std::string folder = MakeWorkFolder();
        const ProcessHandle product = fake.StartProcess();
        RegisterLaunchedProcess(product);
        if (c.folderUsed) fake.UseByOthers(folder + ".Reader.exe");
        std::vector<Removal> removals;
        WatchRemoval(removals);

        // Told to end (a signal closed the window); the product never ends.
        // The thread runs its rounds throughout, as it does in the program.
        AfxNoteEndedFromOutside();
        CleanupRun run(fake, /*waitForExit=*/false);
        ASSERT_TRUE(run.Start());
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(exitState.load(), ExitAbandoned);
        EXPECT_EQ(fs::exists(folder), c.folderUsed);
        EXPECT_EQ(FileExists(folder + "index.html"), c.folderUsed) << "nothing half removed";
        // Removed once at most, and by exit: the thread, told nothing more,
        // never removes it.
        run.Stop();
        EXPECT_EQ(removals.size(), c.folderUsed ? 0u : 1u);
        for (const Removal& removal : removals) EXPECT_EQ(removal.thread, std::this_thread::get_id());
        fake.FailWhen(FakePlatform::Op::RemoveDirectory, [](const std::string&) { return false; });
        if (c.folderUsed) fake.EndUseByOthers(folder + ".Reader.exe");
        fake.EndProcess(product, 0);
    }
}
