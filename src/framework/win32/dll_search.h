// Where the program looks for the DLLs loaded by name while it runs.
#pragma once

enum class DllSearchRestriction {
    SystemFolderOnly,   // SetDefaultDllDirectories took the system folder alone
    CurrentFolderOnly,  // that call is missing (Windows 7 without its update):
                        // only the current folder is taken out of the search
};

// Called first thing in the process. A package usually runs from a downloads
// folder, where a DLL planted beside it would otherwise be found before the
// system's own when the browser control and its dependencies load theirs.
DllSearchRestriction RestrictDllSearch();
