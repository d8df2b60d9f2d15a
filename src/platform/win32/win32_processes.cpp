// Process handles, threads, time and exit on Windows.
#include "platform/win32/windows_api.h"

#include <tlhelp32.h>

#include <process.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/dll_search.h"
#include "platform/win32/win32_platform.h"

bool Win32Platform::GetExitCodeProcess(ProcessHandle process, std::uint32_t& exitCode)
{
    DWORD code = 0;
    if (!::GetExitCodeProcess(reinterpret_cast<HANDLE>(process), &code)) return false;
    exitCode = code;
    return true;
}

WaitResult Win32Platform::WaitForSingleObject(ProcessHandle process, std::uint32_t milliseconds)
{
    switch (::WaitForSingleObject(reinterpret_cast<HANDLE>(process), milliseconds)) {
    case WAIT_OBJECT_0: return WaitResult::Signaled;
    case WAIT_TIMEOUT: return WaitResult::Timeout;
    default: return WaitResult::Failed;
    }
}

void Win32Platform::CloseHandle(ProcessHandle process)
{
    if (process != kNoProcess) ::CloseHandle(reinterpret_cast<HANDLE>(process));
}

namespace {

// The job this process entered at start-up; its children are born in it.
// Never closed: closing it would not end anything, but the count needs it.
HANDLE runJob = nullptr;

}  // namespace

bool Win32Platform::AssignProcessToJobObject()
{
    if (runJob) return true;
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job) return false;
    // No limit but one: a process that asks to break away from the job may.
    // Without it, a product creating a process that way would fail to.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !::AssignProcessToJobObject(job, GetCurrentProcess())) {
        // Already in a job that cannot hold another (before Windows 8).
        ::CloseHandle(job);
        return false;
    }
    runJob = job;
    return true;
}

namespace {

// Lower-cased in place, for comparing paths as Windows does.
std::string Lowered(std::string text)
{
    if (!text.empty()) CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The ids of every process on the system; empty when they cannot be had.
std::vector<DWORD> AllProcessIds()
{
    std::vector<DWORD> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        ids.push_back(entry.th32ProcessID);
    }
    ::CloseHandle(snapshot);
    return ids;
}

}  // namespace

FolderUse Win32Platform::FolderUsedByOthers(const std::string& folder, const std::string&)
{
    // Only what Windows shows of another process without reading its memory:
    // the program it runs. Its open files and working folder stay unseen; on
    // Windows itself a file in use keeps the folder from being renamed away
    // all the same (see RemoveFolderTree), which Wine does not.
    using QueryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);
    static const auto queryImageName = SystemFunction<QueryImageName>("kernel32.dll", "QueryFullProcessImageNameA");
    if (!queryImageName) return FolderUse::Unknown;
    const std::vector<DWORD> ids = AllProcessIds();
    if (ids.empty()) return FolderUse::Unknown;
    // The temporary path may come in its short form; the image's is long.
    std::string longFolder(MAX_PATH, '\0');
    const DWORD n = GetLongPathNameA(folder.c_str(), longFolder.data(), static_cast<DWORD>(longFolder.size()));
    longFolder = (n > 0 && n < longFolder.size()) ? longFolder.substr(0, n) : folder;
    if (!longFolder.empty() && longFolder.back() != '\\') longFolder += '\\';
    const std::string prefix = Lowered(longFolder);

    const DWORD self = GetCurrentProcessId();
    for (const DWORD id : ids) {
        if (id == self) continue;
        const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
        if (!process) continue;
        char image[MAX_PATH * 2];
        DWORD size = sizeof image;
        const bool named = queryImageName(process, 0, image, &size) != 0;
        ::CloseHandle(process);
        if (named && Lowered(std::string(image, size)).rfind(prefix, 0) == 0) return FolderUse::Used;
    }
    return FolderUse::Unused;
}

namespace {
unsigned __stdcall ThreadMain(void* argument)
{
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return 0;
}
}  // namespace

bool Win32Platform::BeginThread(std::function<void()> body)
{
    auto* owned = new (std::nothrow) std::function<void()>(std::move(body));
    if (!owned) return false;
    const uintptr_t thread = _beginthreadex(nullptr, 0, ThreadMain, owned, 0, nullptr);
    if (thread == 0) {
        delete owned;
        return false;
    }
    ::CloseHandle(reinterpret_cast<HANDLE>(thread));  // the thread runs on; nobody joins it
    return true;
}

void Win32Platform::Sleep(std::uint32_t milliseconds)
{
    ::Sleep(milliseconds);
}

std::int64_t Win32Platform::GetCalendarTime()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

void Win32Platform::ExitProcess(int exitCode)
{
    ::ExitProcess(static_cast<UINT>(exitCode));
}

Platform& NativePlatform()
{
    static Win32Platform platform;
    return platform;
}
