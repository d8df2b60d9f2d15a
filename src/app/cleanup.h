// Launched products and the end of the run.
//
// The user-interface thread records every product it launches in the process
// table; the cleanup thread wakes every few seconds, closes the handles of
// products that have ended and, once exit has been asked for, nothing
// tracked runs any more and no other process uses the work folder, removes
// the folder. A helper that a product started and left behind holds exit
// only while it uses the folder: a daemon that went elsewhere does not. The
// two threads share the table and the exit state without a lock:
//  - only the user-interface thread adds to the table, and it stores a slot
//    before it raises the count, so a reader that reads the count anew for
//    every slot never sees a slot that is not yet written;
//  - only the cleanup thread closes handles and clears slots;
//  - only ExitInstance sets the exit state to ExitRequested or, told to end
//    from outside while it waits, to ExitAbandoned, and only the cleanup
//    thread sets it to CleanupDone, after the folder is gone;
//  - whichever of the two claims the removal first (removalClaimed) is the
//    only one to remove the folder: the thread once nothing holds exit any
//    more, exit when it stops waiting.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

inline constexpr int kProcessTableSize = 500;
// How often the cleanup thread looks at the table, and how often exit looks
// at the exit state while it waits.
inline constexpr std::uint32_t kCleanupPeriodMs = 5000;

enum ExitState : std::int32_t {
    ExitRunning = 0,
    ExitRequested = 1,    // ExitInstance waits for the cleanup thread
    CleanupDone = 2,      // the work folder has been emptied and removed
    ExitAbandoned = 3,    // ended from outside: exit waits no more, the thread removes nothing
};

// Slots in launch order; a slot goes back to kNoProcess for good once its
// process has ended and its handle is closed.
extern std::atomic<ProcessHandle> processTable[kProcessTableSize];
// Slots used so far; never goes down.
extern std::atomic<std::int32_t> processCount;
extern std::atomic<std::int32_t> exitState;
extern std::atomic<bool> removalClaimed;

// Tracks a launched product so that exit waits for it. No handle, or a full
// table, means the product's own process is not waited for; it still holds
// exit while it uses the work folder.
void RegisterLaunchedProcess(ProcessHandle process);

// True while the product runs. Exit code 259 alone is not enough: a product
// may end with that very code, and exit would then wait for ever.
bool ProcessStillRunning(ProcessHandle process);

// Whether exit waits another round: while a tracked product runs, or while
// another process (a product's helper, say) uses the work folder. What the
// system does not let us see holds nothing: exit would wait for ever.
bool ExitMustWait(int trackedRunning, FolderUse folderUse);

// The body of the cleanup thread; returns the thread's result, 0.
unsigned CleanupThreadProc();

// Empties the process table, clears the work folder path and sets the exit
// state back to running (unit tests). Handles are not closed.
void ResetCleanupState();
