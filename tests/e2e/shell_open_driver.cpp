// Opens one file through the real platform's shell launch, in a process of
// its own: GIO reads the desktop's applications and type associations once
// per process, so a test gives each case a fresh process with a private
// desktop in its environment.
//
// Usage: larkspan_shell_open_driver FILE REPORT
// REPORT gets "opened 0|1" and "handle 0|1"; with a handle, also "ended 0|1"
// after waiting up to a minute for the started process to end.
#include <fstream>

#include "platform/platform.h"

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    InstallPlatform(&NativePlatform());

    ProcessHandle process = kNoProcess;
    const bool opened = Sys().ShellExecuteEx(argv[1], process);

    std::ofstream report(argv[2], std::ios::binary);
    report << "opened " << opened << "\nhandle " << (process != kNoProcess) << '\n';
    if (process != kNoProcess) {
        const bool ended = Sys().WaitForSingleObject(process, 60000) == WaitResult::Signaled;
        report << "ended " << ended << '\n';
        Sys().CloseHandle(process);
    }
    report.flush();
    return report ? 0 : 2;
}
