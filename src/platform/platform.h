// The operating-system services the program calls, behind one interface.
//
// Operations are named after the Windows calls they stand for, so the code that
// uses them reads like the system's own description. The program installs one
// implementation at start (win32 or posix); unit tests install a fake that
// records what was asked and can be told to fail any call.
//
// Text is 8-bit in the system code page; paths use the platform's separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Message box styles and answers, valued as their Windows counterparts.
enum MessageBoxStyle : unsigned {
    MbOk = 0x0,
    MbYesNo = 0x4,
    MbIconStop = 0x10,
    MbIconQuestion = 0x20,
    MbIconInformation = 0x40,
    MbDefButton2 = 0x100,
    MbButtonMask = 0xF,
    MbIconMask = 0xF0,
    MbDefMask = 0xF00,
};

enum MessageBoxAnswer : int {
    IdOk = 1,
    IdCancel = 2,
    IdYes = 6,
    IdNo = 7,
};

// An open file: a HANDLE on Windows, a descriptor on Linux.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kInvalidFile = -1;

// A launched process: a HANDLE on Windows, pidfd + 1 on Linux. 0 is "none".
using ProcessHandle = std::uintptr_t;
inline constexpr ProcessHandle kNoProcess = 0;

// The exit code GetExitCodeProcess reports for a process that has not ended.
inline constexpr std::uint32_t kStillActive = 259;

enum class FileAccess {
    Read,   // open an existing file, sharing everything
    Write,  // create or truncate, no sharing
};

enum class CreateDirectoryResult {
    Created,
    AlreadyExists,  // ERROR_ALREADY_EXISTS: the only failure worth a retry
    Failed,
};

enum class WaitResult {
    Signaled,  // the process has ended
    Timeout,   // still running
    Failed,
};

struct FindData {
    std::string name;
    bool isDirectory = false;
};

class Platform {
public:
    virtual ~Platform() = default;

    // --- module and text ---------------------------------------------------
    // Full path of the running executable.
    virtual std::string GetModuleFileName() = 0;
    // Lower-casing in the system code page; never changes the length.
    virtual std::string CharLower(const std::string& text) = 0;

    // --- memory ------------------------------------------------------------
    // Zero-filled block, or null when the memory cannot be had.
    virtual void* HeapAlloc(std::size_t size) = 0;
    virtual void HeapFree(void* block) = 0;

    // --- files -------------------------------------------------------------
    virtual FileHandle CreateFile(const std::string& path, FileAccess access) = 0;
    // The file's length from its status.
    virtual bool GetFileSize(FileHandle file, std::uint64_t& size) = 0;
    // Reads up to size bytes; bytesRead may come back short at the end of the file.
    virtual bool ReadFile(FileHandle file, void* buffer, std::size_t size, std::size_t& bytesRead) = 0;
    // Writes all size bytes or fails.
    virtual bool WriteFile(FileHandle file, const void* data, std::size_t size) = 0;
    virtual bool CloseFile(FileHandle file) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;

    // --- directories -------------------------------------------------------
    // The user's temporary directory, ending in a separator; false when unknown.
    virtual bool GetTempPath(std::string& path) = 0;
    virtual CreateDirectoryResult CreateDirectory(const std::string& path) = 0;
    virtual bool RemoveDirectory(const std::string& path) = 0;
    // Every entry of a folder (Windows lists "." and ".." too), with its
    // directory attribute. False when the folder cannot be listed.
    virtual bool FindFiles(const std::string& folder, std::vector<FindData>& entries) = 0;

    // --- processes, threads, time ------------------------------------------
    virtual bool GetExitCodeProcess(ProcessHandle process, std::uint32_t& exitCode) = 0;
    virtual WaitResult WaitForSingleObject(ProcessHandle process, std::uint32_t milliseconds) = 0;
    virtual void CloseHandle(ProcessHandle process) = 0;
    // Starts a worker thread at normal priority with the default stack; it
    // runs on its own and is never joined.
    virtual bool BeginThread(std::function<void()> body) = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // Calendar time in whole seconds since 1 January 1970, UTC.
    virtual std::int64_t GetCalendarTime() = 0;
    [[noreturn]] virtual void ExitProcess(int exitCode) = 0;

    // --- per-user settings -------------------------------------------------
    // Stored under the registry key word and the profile name (Windows:
    // HKCU\software\<key>\<profile>\<section>; Linux: an ini file).
    virtual int GetProfileInt(const std::string& registryKey, const std::string& profile,
                              const std::string& section, const std::string& entry, int defaultValue) = 0;
    virtual bool WriteProfileInt(const std::string& registryKey, const std::string& profile,
                                 const std::string& section, const std::string& entry, int value) = 0;
    virtual std::string GetProfileString(const std::string& registryKey, const std::string& profile,
                                         const std::string& section, const std::string& entry,
                                         const std::string& defaultValue) = 0;
    virtual bool WriteProfileString(const std::string& registryKey, const std::string& profile,
                                    const std::string& section, const std::string& entry,
                                    const std::string& value) = 0;

    // --- user interface ----------------------------------------------------
    // A modal message box; returns the answer (IdOk, IdYes, IdNo, ...).
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
};

// The installed implementation. The program installs the real one first thing;
// tests install a fake.
Platform& Sys();
void InstallPlatform(Platform* platform);

// The real implementation of this build (win32 or posix).
Platform& NativePlatform();
