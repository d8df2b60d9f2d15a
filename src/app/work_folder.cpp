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
FileHandle runLock = kInvalidFile;

// Deeper folders than this in a left-behind folder are left where they are.
constexpr int kMaxFolderDepth = 64;

void ReleaseRunLock()
{
    if (runLock != kInvalidFile) Sys().CloseFile(runLock);
    runLock = kInvalidFile;
}

bool IsLockFile(const std::string& name)
{
    return name == kWorkFolderLockName;
}

// Removes a folder (path ending in a separator) and everything in it.
void RemoveFolderTree(const std::string& folder, int depth)
{
    std::vector<FindData> entries;
    if (Sys().FindFiles(folder, entries)) {
        for (const FindData& entry : entries) {
            if (entry.name == "." || entry.name == "..") continue;
            const std::string path = folder + entry.name;
            if (entry.isLink) {
                // The link itself: a file link deletes as a file, a folder
                // link (a junction) is removed as a folder.
                if (!Sys().DeleteFile(path)) Sys().RemoveDirectory(path);
            } else if (entry.isDirectory) {
                if (depth < kMaxFolderDepth) RemoveFolderTree(path + kPathSeparator, depth + 1);
            } else if (!Sys().DeleteFile(path)) {
                // A read-only file deletes once it is writable (Windows).
                Sys().SetFileAttributes(path, 0);
                Sys().DeleteFile(path);
            }
        }
    }
    Sys().RemoveDirectory(folder);
}

}  // namespace

void RemoveStaleWorkFolders(const std::string& tempPath)
{
    static constexpr std::string_view kPrefix = "Package";
    std::vector<FindData> entries;
    if (!Sys().FindFiles(tempPath, entries)) return;
    for (const FindData& entry : entries) {
        if (!entry.isDirectory || entry.isLink || !entry.name.starts_with(kPrefix)) continue;
        const std::string folder = tempPath + entry.name + kPathSeparator;
        // Missing, or held by the run that lives there: not ours to remove.
        const FileHandle lock = Sys().CreateFile(folder + kWorkFolderLockName, FileAccess::LockExisting);
        if (lock == kInvalidFile) continue;
        // Let go before removing: Windows deletes no file that is open.
        Sys().CloseFile(lock);
        RemoveFolderTree(folder, 0);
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
            runLock = Sys().CreateFile(workFolderPath + kWorkFolderLockName, FileAccess::Lock);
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
        if (IsLockFile(entry.name)) continue;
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
    ReleaseRunLock();
    Sys().DeleteFile(workFolderPath + kWorkFolderLockName);
    // A file that could not be deleted keeps the folder; it stays behind.
    Sys().RemoveDirectory(workFolderPath);
}

void ForgetWorkFolder()
{
    ReleaseRunLock();
    workFolderPath.clear();
}
