// The work folder: the private folder of one run under the user's temporary
// directory, which holds the package's pages and launched product copies.
#pragma once

#include <string>

// Empty until CreateWorkFolder succeeds; then the folder's path ending in a
// separator, never changed again.
extern std::string workFolderPath;

bool CreateWorkFolder();
void DeleteWorkFolderFiles();
// Deletes the folder's files, then the folder itself; what cannot be deleted
// stays. Does nothing when no folder was created in this run.
void RemoveWorkFolder();
