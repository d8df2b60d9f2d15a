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
    return AfxWinMain(TheApp(), __argc, __argv, nCmdShow);
}
