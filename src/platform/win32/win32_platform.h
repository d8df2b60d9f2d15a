// The Windows implementation of the platform services.
#pragma once

#include "platform/platform.h"

// Win32 backend of Platform; NativePlatform hands out one function-local static instance of it,
// and the backend's .cpp files define the members.
class Win32Platform final : public Platform {
public:
    // GetModuleFileName, CharLower, CreateFile and several other names here are also Win32 A/W
    // macros; the backend's .cpp files include windows_api.h first, which undefines them, so these
    // declarations and their definitions keep one spelling.
    std::string GetModuleFileName() override;
    std::string CharLower(const std::string& text) override;
    std::string CharUpper(const std::string& text) override;
    ProgramFileLocation LocateProgramFile(const std::string& modulePath) override;

    void* HeapAlloc(std::size_t size) override;
    void HeapFree(void* block) override;

    FileHandle CreateFile(const std::string& path, FileAccess access) override;
    bool GetFileSize(FileHandle file, std::uint64_t& size) override;
    bool ReadFile(FileHandle file, void* buffer, std::size_t size, std::size_t& bytesRead) override;
    bool ReadFileAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t size,
                    std::size_t& bytesRead) override;
    bool WriteFile(FileHandle file, const void* data, std::size_t size) override;
    bool CloseFile(FileHandle file) override;
    bool DeleteFile(const std::string& path) override;
    bool GetFileStatus(const std::string& path, FileStatus& status) override;
    bool SetFileTime(const std::string& path, std::int64_t creationTime, std::int64_t lastWriteTime) override;
    bool SetFileAttributes(const std::string& path, std::uint32_t attributes) override;
    CreateNewResult CreateNewFile(const std::string& path, FileHandle& file) override;
    bool ReplaceFile(const std::string& replacement, const std::string& target) override;
    std::size_t CopyFileRange(FileHandle from, std::uint64_t offset, FileHandle to, std::size_t size) override;

    bool GetTempPath(std::string& path) override;
    CreateDirectoryResult CreateDirectory(const std::string& path) override;
    bool RemoveDirectory(const std::string& path) override;
    bool FindFiles(const std::string& folder, std::vector<FindData>& entries) override;
    bool RemoveFolderTree(const std::string& folder) override;

    FileHandle AcquireFolderLock(const std::string& lockPath, LockAcquire how) override;
    // Does nothing on Windows: launches go through the shell, which passes on no handles.
    void HandFolderLockToLaunches(FileHandle lock) override;
    // Judges use only by whether another process runs a program file under the folder; the second
    // argument is ignored, and Unknown comes back when processes cannot be listed or their images
    // queried.
    FolderUse FolderUsedByOthers(const std::string& folder, const std::string& exceptFile) override;

    // Uses the file type's default action; on success process holds the shell's handle, which is
    // null when the file went to an application already running.
    bool ShellExecuteEx(const std::string& file, ProcessHandle& process) override;
    // Always false on Windows.
    bool ProgramBarredFromRunning(const std::string& file) override;
    bool GetExitCodeProcess(ProcessHandle process, std::uint32_t& exitCode) override;
    WaitResult WaitForSingleObject(ProcessHandle process, std::uint32_t milliseconds) override;
    void CloseHandle(ProcessHandle process) override;
    // Enters a new job that lets children break away; a second call returns true at once.
    bool AssignProcessToJobObject() override;
    // Takes ownership of body and runs it on a thread nobody joins; false when the copy or the
    // thread cannot be made.
    bool BeginThread(std::function<void()> body) override;
    void Sleep(std::uint32_t milliseconds) override;
    // Whole seconds, as std::time gives them.
    std::int64_t GetCalendarTime() override;
    [[noreturn]] void ExitProcess(int exitCode) override;

    // Reads give defaultValue when the keys cannot be opened or the entry is missing or of another
    // type; writes return false on any registry failure.
    int GetProfileInt(const std::string& registryKey, const std::string& profile, const std::string& section,
                      const std::string& entry, int defaultValue) override;
    bool WriteProfileInt(const std::string& registryKey, const std::string& profile, const std::string& section,
                         const std::string& entry, int value) override;
    std::string GetProfileString(const std::string& registryKey, const std::string& profile,
                                 const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) override;
    bool WriteProfileString(const std::string& registryKey, const std::string& profile, const std::string& section,
                            const std::string& entry, const std::string& value) override;
};
