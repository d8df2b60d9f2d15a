#include "app/work_folder.h"

#include <string_view>
#include <vector>

#include "app/user_messages.h"
#include "platform/platform.h"
#include "res/message_texts.h"

std::string workFolderPath;

namespace {

// A folder of the same name exists when another run started in the same
// second; that many more names are tried, each with one more "x".
constexpr int kNameRetries = 3;

// Held from the folder's creation until just before its removal.
WorkFolderLock runLock;

}  // namespace

SweepVerdict JudgeLeftFolder(const LeftFolder& folder)
{
    if (!folder.namedAsWorkFolder || !folder.isDirectory || folder.isLink || !folder.hasLockFile) {
        return SweepVerdict::NotOurs;
    }
    // What cannot be seen may be in use: it stays.
    if (!folder.lockTaken || folder.use != FolderUse::Unused) return SweepVerdict::InUse;
    if (folder.secondsSinceChange < kLeftFolderGraceSeconds) return SweepVerdict::TooYoung;
    return SweepVerdict::Remove;
}

void RemoveStaleWorkFolders(const std::string& tempPath)
{
    static constexpr std::string_view kPrefix = "Package";
    std::vector<FindData> entries;
    if (!Sys().FindFiles(tempPath, entries)) return;
    for (const FindData& entry : entries) {
        LeftFolder left;
        left.namedAsWorkFolder = entry.name.starts_with(kPrefix);
        left.isDirectory = entry.isDirectory;
        left.isLink = entry.isLink;
        // Cheap facts first: the rest is asked of our own folders only.
        if (!left.namedAsWorkFolder || !left.isDirectory || left.isLink) continue;
        const std::string folder = tempPath + entry.name + kPathSeparator;
        WorkFolderLock lock = WorkFolderLock::TakeLeftBehind(folder);
        left.lockTaken = lock.Held();
        FileStatus lockStatus;
        left.hasLockFile = left.lockTaken || Sys().GetFileStatus(folder + kWorkFolderLockName, lockStatus);
        if (left.lockTaken) {
            left.use = WorkFolderLock::UseByOthers(folder);
            FileStatus status;
            left.secondsSinceChange =
                Sys().GetFileStatus(folder, status) ? Sys().GetCalendarTime() - status.lastWriteTime : 0;
        }
        if (JudgeLeftFolder(left) != SweepVerdict::Remove) continue;
        // Let go before removing: Windows deletes no file that is open.
        lock.Release();
        Sys().RemoveFolderTree(folder);
    }
}

bool CreateWorkFolder()
{
    std::string tempPath;
    if (!Sys().GetTempPath(tempPath) || tempPath.empty()) {
        ShowStopMessage(kMsgNoTempDirectory);
        return false;
    }

    // Before this run's folder exists, so that its own is never looked at.
    RemoveStaleWorkFolders(tempPath);

    // The name is built aside: the work folder path names a folder of this
    // run only, since exit empties and removes whatever it names.
    std::string path = tempPath + "Package" + std::to_string(Sys().GetCalendarTime());
    for (int retry = 0;; ++retry) {
        const CreateDirectoryResult result = Sys().CreateDirectory(path);
        if (result == CreateDirectoryResult::Created) {
            workFolderPath = path + kPathSeparator;
            // Without the lock the run goes on; only a folder it left behind
            // if killed would then stay.
            runLock = WorkFolderLock::Create(workFolderPath);
            runLock.HandToLaunches();
            return true;
        }
        if (result != CreateDirectoryResult::AlreadyExists || retry == kNameRetries) break;
        path += 'x';
    }
    ShowStopMessage(kMsgCannotCreateTempFolder);
    return false;
}

void DeleteWorkFolderFiles()
{
    // No folder was created in this run: there is nothing of ours to delete.
    if (workFolderPath.empty()) return;

    std::vector<FindData> entries;
    if (!Sys().FindFiles(workFolderPath, entries)) return;
    for (const FindData& entry : entries) {
        // Subfolders (and the folder's own and parent entries) are left alone;
        // a folder a product made there keeps the work folder, as it should.
        if (entry.isDirectory) continue;
        // The lock goes last, with the folder (RemoveWorkFolder).
        if (IsWorkFolderLockName(entry.name)) continue;
        // A file still open in a running product stays; nothing is retried.
        Sys().DeleteFile(workFolderPath + entry.name);
    }
}

void RemoveWorkFolder()
{
    if (workFolderPath.empty()) return;
    DeleteWorkFolderFiles();
    // Let go just before the removal, and delete the lock file with it. Should
    // the folder stay (a file could not be deleted), it stays without a lock
    // file, so no later run removes what was left there on purpose.
    runLock.Release();
    Sys().DeleteFile(workFolderPath + kWorkFolderLockName);
    // A file that could not be deleted keeps the folder; it stays behind.
    Sys().RemoveDirectory(workFolderPath);
}

void ForgetWorkFolder()
{
    runLock.Release();
    workFolderPath.clear();
}
