// Where the program looks for the DLLs it loads by name.
//
// A package usually runs from a downloads folder, where a DLL planted beside
// it would be found before the system's own. So the search is restricted to
// the system folder first thing, and the system DLLs whose loading brings in
// further DLLs by name (the shell and the common dialogs pull in the common
// controls, which load the theme library) are not imported: they are loaded
// when first used, after the restriction, from the system folder.
#pragma once

enum class DllSearchRestriction {
    SystemFolderOnly,   // SetDefaultDllDirectories took the system folder alone
    CurrentFolderOnly,  // that call is missing (Windows 7 without its update):
                        // only the current folder is taken out of the search
};

// Called first thing in the process.
DllSearchRestriction RestrictDllSearch();

// A function of a DLL in the system folder, loaded by its full path there
// (kept loaded); null when either cannot be had.
void* SystemDllFunction(const char* dll, const char* function);

// The same, typed: SystemFunction<decltype(&ShellExecuteExA)>("shell32.dll", "ShellExecuteExA").
template <class Function>
Function SystemFunction(const char* dll, const char* function)
{
    return reinterpret_cast<Function>(SystemDllFunction(dll, function));
}
