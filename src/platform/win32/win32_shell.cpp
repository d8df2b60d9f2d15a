// Opening a file through the shell, with the action its type is associated with.
#include "platform/win32/windows_api.h"

#include "platform/win32/dll_search.h"
#include "platform/win32/win32_platform.h"

// The request is the 32-bit structure as the shell has always taken it.
static_assert(sizeof(void*) != 4 || sizeof(SHELLEXECUTEINFOA) == 60);

bool Win32Platform::ProgramBarredFromRunning(const std::string&)
{
    return false;
}

void Win32Platform::HandFolderLockToLaunches(FileHandle)
{
    // The shell starts programs without inheriting handles: the files a
    // product uses keep its folder from being renamed away instead.
}

bool Win32Platform::ShellExecuteEx(const std::string& file, ProcessHandle& process)
{
    // No verb (the type's default action), no parameters, no working folder
    // and no owner window. The shell's own error dialogs are not suppressed.
    SHELLEXECUTEINFOA request{};
    request.cbSize = sizeof request;
    request.fMask = SEE_MASK_NOCLOSEPROCESS;
    request.lpFile = file.c_str();
    request.nShow = SW_SHOWNORMAL;
    // Loaded on first use, not imported (see dll_search.h).
    static const auto shellExecute = SystemFunction<decltype(&ShellExecuteExA)>("shell32.dll", "ShellExecuteExA");
    const bool launched = shellExecute && shellExecute(&request) != FALSE;
    // Null when the file went to an application that was already running.
    process = launched ? reinterpret_cast<ProcessHandle>(request.hProcess) : kNoProcess;
    return launched;
}
