// The work folder: the private folder of one run under the user's temporary
// directory, which holds the package's pages and launched product copies.
//
// A run holds a lock file in its folder for as long as it lives, and lets go
// of it just before the folder's final removal. A run that was killed leaves
// its folder with a lock file that nobody holds: the next run removes it.
#pragma once

#include <string>

// Empty until CreateWorkFolder succeeds; then the folder's path ending in a
// separator, never changed again.
extern std::string workFolderPath;

// The lock file's name inside the work folder.
inline constexpr char kWorkFolderLockName[] = "Larkspan.lock";

// Removes the work folders left behind by earlier runs, then creates this
// run's folder and takes its lock. A folder whose lock cannot be taken is left
// alone: it belongs to a live run.
bool CreateWorkFolder();
// Deletes the folder's files, its lock file excepted.
void DeleteWorkFolderFiles();
// Deletes the folder's files, lets go of the lock and deletes its file, then
// removes the folder itself; what cannot be deleted stays. Does nothing when
// no folder was created in this run.
void RemoveWorkFolder();
// Every "Package*" folder in the temporary directory (a path ending in a
// separator) that holds a lock file nobody holds, with all it contains. A
// folder without the lock file is never touched; links are removed, never
// followed.
void RemoveStaleWorkFolders(const std::string& tempPath);

// Lets go of the lock and forgets the folder, leaving it where it is (unit tests).
void ForgetWorkFolder();
