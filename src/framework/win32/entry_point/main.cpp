// larkspan.exe: the platform's services, the win32 framework, then the
// application object's start-up and message loop.
#include "framework/win32/win32_api.h"

#include <cstdlib>

#include "app/larkspan_app.h"
#include "framework/win32/win32_backend.h"
#include "platform/platform.h"
#include "platform/win32/dll_search.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int nCmdShow)
{
    RestrictDllSearch();  // before anything can load a DLL by name
    InstallPlatform(&NativePlatform());
    Win32Backend backend;
    const int code = AfxWinMain(TheApp(), __argc, __argv, nCmdShow);
    // The cleanup thread may still be asleep: no static object is destroyed
    // under it. Nothing is left to do once the exit processing has run.
    Sys().ExitProcess(code);
    return code;  // not reached
}
