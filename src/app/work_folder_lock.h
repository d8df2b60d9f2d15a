// The lock that marks a work folder as live.
//
// A run holds it from its folder's creation until just before the folder's
// removal, and hands it to every product it launches, so that the folder
// stays live while the run or any of its products lives (where the system
// lets a launch inherit it). A run killed outright leaves its folder with a
// lock that nobody holds, once its products have ended too: the next run
// removes it. The lock lives in a file whose name is longer than any package
// entry's can be, so no entry is ever written over it.
#pragma once

#include <string>

#include "package/block_layout.h"
#include "platform/platform.h"

inline constexpr char kWorkFolderLockName[] =
    "Larkspan.lock - held while the run that made this folder, or any product it launched, still lives";
static_assert(sizeof kWorkFolderLockName > block::kEntryNameSize, "an entry could take the lock file's name");

class WorkFolderLock {
public:
    WorkFolderLock() = default;
    ~WorkFolderLock() { Release(); }
    WorkFolderLock(WorkFolderLock&& other) noexcept : handle_(other.handle_), handed_(other.handed_)
    {
        other.handle_ = kInvalidFile;
        other.handed_ = false;
    }
    WorkFolderLock& operator=(WorkFolderLock&& other) noexcept;
    WorkFolderLock(const WorkFolderLock&) = delete;
    WorkFolderLock& operator=(const WorkFolderLock&) = delete;

    // The lock of a new folder (a path ending in a separator).
    static WorkFolderLock Create(const std::string& folder);
    // The lock an earlier run left in its folder; not held when the folder
    // has none, or when a holder still lives.
    static WorkFolderLock TakeLeftBehind(const std::string& folder);

    bool Held() const { return handle_ != kInvalidFile; }
    // Every product launched from now on holds it too, until it is released.
    void HandToLaunches();
    void Release();

    // Whether a process other than this one uses anything in the folder. A
    // copy of the lock that a product inherited does not count: the lock
    // itself tells of its holders.
    static FolderUse UseByOthers(const std::string& folder);

private:
    explicit WorkFolderLock(FileHandle handle) : handle_(handle) {}
    FileHandle handle_ = kInvalidFile;
    bool handed_ = false;
};

bool IsWorkFolderLockName(const std::string& name);
