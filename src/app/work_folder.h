// The work folder: the private folder of one run under the user's temporary
// directory, which holds the package's pages and launched product copies.
//
// A run holds its folder's lock (work_folder_lock.h) for as long as it lives,
// and lets go of it just before the folder's final removal. A folder that a
// run killed outright left behind is removed by a later run, once nothing
// uses it any more.
#pragma once

#include <cstdint>
#include <string>

#include "app/work_folder_lock.h"

// Empty until CreateWorkFolder succeeds; then the folder's path ending in a
// separator, never changed again.
extern std::string workFolderPath;

// Removes the work folders left behind by earlier runs, then creates this
// run's folder and takes its lock.
bool CreateWorkFolder();
// Deletes the folder's files, its lock file excepted.
void DeleteWorkFolderFiles();
// Deletes the folder's files, lets go of the lock and deletes its file, then
// removes the folder itself; what cannot be deleted stays. Does nothing when
// no folder was created in this run.
void RemoveWorkFolder();

// A run that is just being made may not have written much yet: a folder is
// only removed once it has been left alone this long.
inline constexpr std::int64_t kLeftFolderGraceSeconds = 10;

// What a later run knows of a folder in the temporary directory.
struct LeftFolder {
    bool namedAsWorkFolder = false;  // "Package..."
    bool isDirectory = false;
    bool isLink = false;
    bool hasLockFile = false;
    bool lockTaken = false;  // nobody else holds the lock: this run took it
    FolderUse use = FolderUse::Unknown;
    std::int64_t secondsSinceChange = 0;  // negative when it changed "in the future"
};

enum class SweepVerdict {
    Remove,
    NotOurs,   // not a work folder of this program's, or a link to one
    InUse,     // its run, one of its products, or another process uses it
    TooYoung,  // changed a moment ago: perhaps a run being made
};

// Whether a later run removes the folder.
SweepVerdict JudgeLeftFolder(const LeftFolder& folder);

// Every folder in the temporary directory (a path ending in a separator)
// that JudgeLeftFolder gives up, with all it contains.
void RemoveStaleWorkFolders(const std::string& tempPath);

// Lets go of the lock and forgets the folder, leaving it where it is (unit tests).
void ForgetWorkFolder();
