// A DLL planted beside a program under the name of a system DLL that is
// loaded by name while the program runs. Loaded, it writes where it was
// loaded from and into which program to the file LARKSPAN_PLANTED_MARKER
// names; it does nothing else.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char marker[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("LARKSPAN_PLANTED_MARKER", marker, sizeof marker);
    if (n == 0 || n >= sizeof marker) return TRUE;
    char text[2 * MAX_PATH + 4] = {};
    DWORD length = GetModuleFileNameA(self, text, MAX_PATH);
    text[length++] = '\n';
    length += GetModuleFileNameA(nullptr, text + length, MAX_PATH);
    text[length++] = '\n';
    const HANDLE file = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, text, length, &written, nullptr);
        CloseHandle(file);
    }
    return TRUE;
}
