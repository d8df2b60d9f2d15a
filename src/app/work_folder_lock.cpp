/*
 * Makes a move-only owner of the folder lock's file handle. Create and TakeLeftBehind acquire it
 * in their two modes, and HandToLaunches lets later launches inherit it. Release withdraws that
 * hand-off before it closes the file.
 */
#include "app/work_folder_lock.h"

#include <utility>

WorkFolderLock& WorkFolderLock::operator=(WorkFolderLock&& other) noexcept
{
    // Without this guard, a self-move would release the handle it then keeps.
    if (this != &other) {
        Release();
        handle_ = other.handle_;
        handed_ = other.handed_;
        // The source is no longer held, so its destructor and Release do nothing.
        other.handle_ = kInvalidFile;
        other.handed_ = false;
    }
    return *this;
}

WorkFolderLock WorkFolderLock::Create(const std::string& folder)
{
    return WorkFolderLock(Sys().AcquireFolderLock(folder + kWorkFolderLockName, LockAcquire::CreateNew));
}

WorkFolderLock WorkFolderLock::TakeLeftBehind(const std::string& folder)
{
    return WorkFolderLock(Sys().AcquireFolderLock(folder + kWorkFolderLockName, LockAcquire::LeftBehind));
}

void WorkFolderLock::HandToLaunches()
{
    if (!Held()) return;
    Sys().HandFolderLockToLaunches(handle_);
    handed_ = true;
}

void WorkFolderLock::Release()
{
    if (!Held()) return;
    // A later launch must not hand on whatever takes the descriptor's number.
    if (std::exchange(handed_, false)) Sys().HandFolderLockToLaunches(kInvalidFile);
    Sys().CloseFile(handle_);
    handle_ = kInvalidFile;
}

FolderUse WorkFolderLock::UseByOthers(const std::string& folder)
{
    return Sys().FolderUsedByOthers(folder, folder + kWorkFolderLockName);
}

bool IsWorkFolderLockName(const std::string& name)
{
    return name == kWorkFolderLockName;
}
