#include "framework/win32/dll_search.h"

#include "framework/win32/win32_api.h"

DllSearchRestriction RestrictDllSearch()
{
    // Looked up rather than imported: a missing export would stop the
    // program from loading at all on the systems that lack it.
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)()>(
                                         GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                   : nullptr;
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return DllSearchRestriction::SystemFolderOnly;
    // The program's own folder stays in the search there; the current folder
    // at least does not.
    SetDllDirectoryA("");
    return DllSearchRestriction::CurrentFolderOnly;
}
