#include "platform/win32/dll_search.h"

#include "platform/win32/windows_api.h"

#include <string>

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

void* SystemDllFunction(const char* dll, const char* function)
{
    char folder[MAX_PATH];
    const UINT n = GetSystemDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    const std::string path = std::string(folder, n) + "\\" + dll;
    // A full path: found there or nowhere. Its own dependencies follow the
    // process's search, restricted at start.
    const HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(module, function));
}
