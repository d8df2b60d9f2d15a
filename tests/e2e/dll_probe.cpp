// Loads a DLL by name as the program's own dependencies do, with or without
// the program's restriction of the DLL search, and prints the file it got:
//   larkspan_dll_probe.exe plain|restricted NAME
// The window it makes first has the system load what a window needs.
#include "framework/win32/win32_api.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/dll_search.h"

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    if (std::strcmp(argv[1], "restricted") == 0) {
        const bool system = RestrictDllSearch() == DllSearchRestriction::SystemFolderOnly;
        std::printf("restriction=%s\n", system ? "system folder only" : "current folder only");
    }
    if (HWND window = CreateWindowExA(0, "STATIC", "probe", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                                      nullptr, nullptr)) {
        DestroyWindow(window);
    }
    const HMODULE module = LoadLibraryA(argv[2]);
    char path[MAX_PATH] = {};
    if (module) GetModuleFileNameA(module, path, MAX_PATH);
    std::printf("loaded=%s\n", module ? path : "none");
    return 0;
}
