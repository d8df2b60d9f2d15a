#include "app/work_folder.h"

#include <vector>

#include "app/user_messages.h"
#include "platform/platform.h"
#include "res/message_texts.h"

std::string workFolderPath;

namespace {

// A folder of the same name exists when another run started in the same
// second; that many more names are tried, each with one more "x".
constexpr int kNameRetries = 3;

}  // namespace

bool CreateWorkFolder()
{
    std::string tempPath;
    if (!Sys().GetTempPath(tempPath) || tempPath.empty()) {
        ShowStopMessage(kMsgNoTempDirectory);
        return false;
    }

    // The name is built aside: the work folder path names a folder of this
    // run only, since exit empties and removes whatever it names.
    std::string path = tempPath + "Package" + std::to_string(Sys().GetCalendarTime());
    for (int retry = 0;; ++retry) {
        const CreateDirectoryResult result = Sys().CreateDirectory(path);
        if (result == CreateDirectoryResult::Created) {
            workFolderPath = path + kPathSeparator;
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
        // A file still open in a running product stays; nothing is retried.
        Sys().DeleteFile(workFolderPath + entry.name);
    }
}

void RemoveWorkFolder()
{
    if (workFolderPath.empty()) return;
    DeleteWorkFolderFiles();
    // A file that could not be deleted keeps the folder; it stays behind.
    Sys().RemoveDirectory(workFolderPath);
}
