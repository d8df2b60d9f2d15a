#include "app/cleanup.h"

#include "app/larkspan_app.h"
#include "app/work_folder.h"

std::atomic<ProcessHandle> processTable[kProcessTableSize];
std::atomic<std::int32_t> processCount{0};
std::atomic<std::int32_t> exitState{ExitRunning};
std::atomic<bool> productsLaunched{false};

static_assert(std::atomic<ProcessHandle>::is_always_lock_free);
static_assert(std::atomic<std::int32_t>::is_always_lock_free);

void RegisterLaunchedProcess(ProcessHandle process)
{
    productsLaunched.store(true);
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

bool LaunchedTreeStillRunning()
{
    if (!productsLaunched.load()) return false;
    std::uint32_t active = 0;
    return Sys().QueryInformationJobObject(active) && active > 0;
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
        // Asked every round, not only at the end: on Linux this is also
        // where the ended helpers of products are reaped.
        const bool treeRunning = LaunchedTreeStillRunning();
        if (snapshot != ExitRunning && running == 0 && !treeRunning) break;
    }
    RemoveWorkFolder();
    // Only now: ExitInstance lets the process end as soon as it sees this.
    exitState.store(CleanupDone);
    return 0;
}

int CLarkspanApp::ExitInstance()
{
    const int result = CWinApp::ExitInstance();

    int tracked = 0;
    const std::int32_t count = processCount.load();
    for (std::int32_t i = 0; i < count; ++i) {
        if (processTable[i].load() != kNoProcess) ++tracked;
    }

    // A launch happens only once start-up has started the cleanup thread.
    if (tracked != 0 || LaunchedTreeStillRunning()) {
        // The cleanup thread removes the folder once the products have ended.
        exitState.store(ExitRequested);
        do {
            Sys().Sleep(kCleanupPeriodMs);
        } while (exitState.load() == ExitRequested);
    } else {
        // Nothing to wait for; the cleanup thread, never told, deletes nothing.
        RemoveWorkFolder();
    }
    return result;
}

void ResetCleanupState()
{
    for (auto& slot : processTable) slot.store(kNoProcess);
    processCount.store(0);
    exitState.store(ExitRunning);
    productsLaunched.store(false);
    ForgetWorkFolder();
}
