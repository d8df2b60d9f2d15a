#include "app/cleanup.h"

#include "app/larkspan_app.h"
#include "app/work_folder.h"

std::atomic<ProcessHandle> processTable[kProcessTableSize];
std::atomic<std::int32_t> processCount{0};
std::atomic<std::int32_t> exitState{ExitRunning};
std::atomic<bool> removalClaimed{false};

static_assert(std::atomic<ProcessHandle>::is_always_lock_free);
static_assert(std::atomic<std::int32_t>::is_always_lock_free);

void RegisterLaunchedProcess(ProcessHandle process)
{
    if (process == kNoProcess) return;
    const std::int32_t count = processCount.load();
    if (count >= kProcessTableSize) return;
    // The slot first: the cleanup thread trusts every slot below the count.
    processTable[count].store(process);
    processCount.store(count + 1);
}

bool ProcessStillRunning(ProcessHandle process)
{
    std::uint32_t code = 0;
    if (!Sys().GetExitCodeProcess(process, code) || code != kStillActive) return false;
    return Sys().WaitForSingleObject(process, 0) == WaitResult::Timeout;
}

bool ExitMustWait(int trackedRunning, FolderUse folderUse)
{
    return trackedRunning > 0 || folderUse == FolderUse::Used;
}

unsigned CleanupThreadProc()
{
    for (;;) {
        int running = 0;
        Sys().Sleep(kCleanupPeriodMs);
        const std::int32_t snapshot = exitState.load();
        for (std::int32_t i = 0; i < processCount.load(); ++i) {
            const ProcessHandle process = processTable[i].load();
            if (process == kNoProcess) continue;
            if (ProcessStillRunning(process)) {
                ++running;
            } else {
                Sys().CloseHandle(process);
                processTable[i].store(kNoProcess);
            }
        }
        if (snapshot == ExitRunning) continue;
        // Only once exit waits: a scan of the system's processes is not
        // free, and nothing else needs it.
        if (snapshot == ExitRequested && ExitMustWait(running, WorkFolderLock::UseByOthers(workFolderPath))) continue;
        break;
    }
    // Exit may have stopped waiting meanwhile: then the folder is its to judge.
    if (removalClaimed.exchange(true)) return 0;
    RemoveWorkFolder();
    // Only now: ExitInstance lets the process end as soon as it sees this.
    exitState.store(CleanupDone);
    return 0;
}

namespace {

// Ended from outside while exit waits: the program goes now. The folder goes
// with it unless another process still uses it; then it stays, and a later
// run removes it once nothing does. Unless the cleanup thread has begun the
// removal already: that is short, and is let finish.
void StopWaiting()
{
    if (!removalClaimed.exchange(true)) {
        if (WorkFolderLock::UseByOthers(workFolderPath) == FolderUse::Unused) RemoveWorkFolder();
        exitState.store(ExitAbandoned);
        return;
    }
    while (exitState.load() != CleanupDone) Sys().Sleep(50);
}

}  // namespace

int CLarkspanApp::ExitInstance()
{
    const int result = CWinApp::ExitInstance();

    int tracked = 0;
    const std::int32_t count = processCount.load();
    for (std::int32_t i = 0; i < count; ++i) {
        if (processTable[i].load() != kNoProcess) ++tracked;
    }
    // No folder, nothing to wait for; and a launch happens only once
    // start-up has started the cleanup thread.
    if (workFolderPath.empty()) return result;
    const FolderUse use = WorkFolderLock::UseByOthers(workFolderPath);
    if (!ExitMustWait(tracked, use)) {
        // The cleanup thread, never told, deletes nothing.
        RemoveWorkFolder();
        return result;
    }
    // The cleanup thread removes the folder once nothing uses it.
    exitState.store(ExitRequested);
    while (exitState.load() == ExitRequested) {
        if (AfxSleepUnlessEnded(kCleanupPeriodMs)) StopWaiting();
    }
    return result;
}

void ResetCleanupState()
{
    for (auto& slot : processTable) slot.store(kNoProcess);
    processCount.store(0);
    exitState.store(ExitRunning);
    removalClaimed.store(false);
    ForgetWorkFolder();
    AfxForgetEndedFromOutside();
}
