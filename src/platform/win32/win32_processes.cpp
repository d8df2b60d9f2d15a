// Process handles, threads, time and exit on Windows.
#include "platform/win32/windows_api.h"

#include <process.h>

#include <ctime>
#include <memory>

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

bool Win32Platform::QueryInformationJobObject(std::uint32_t& activeProcesses)
{
    if (!runJob) return false;
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!::QueryInformationJobObject(runJob, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr)) {
        return false;
    }
    // This process is one of them.
    activeProcesses = info.ActiveProcesses > 0 ? info.ActiveProcesses - 1 : 0;
    return true;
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
