// A platform for unit tests. Files are real, under a fresh folder of the test's
// own; settings, processes, launches, threads, sleep and time are simulated
// and recorded; any call can be made to fail. (Message boxes and dialogs are
// the framework's: see the headless backend.)
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

// Thrown by the fake ExitProcess so that a test can see the exit code.
struct FakeExit {
    int code;
};

class FakePlatform final : public Platform {
public:
    enum class Op {
        GetModuleFileName,
        HeapAlloc,
        CreateFile,
        GetFileSize,
        ReadFile,
        WriteFile,
        CloseFile,
        DeleteFile,
        GetTempPath,
        CreateDirectory,
        RemoveDirectory,
        FindFiles,
        GetExitCodeProcess,
        WaitForSingleObject,
        BeginThread,
        WriteProfile,
        GetFileStatus,
        SetFileTime,
        SetFileAttributes,
        ReplaceFile,  // argument: the target
        ShellExecuteEx,
        CopyFileRange,
        AssignProcessToJobObject,
        RemoveFolderTree,
        AcquireFolderLock,
        FolderUsedByOthers,  // a fault makes the use Unknown
    };

    // Installs itself as the platform; the destructor restores the native one,
    // joins the threads it started and removes its folder.
    FakePlatform();
    ~FakePlatform() override;
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // The test's own folder (ends in a separator) and the temporary directory
    // GetTempPath reports inside it.
    const std::string& Root() const { return root_; }
    std::string tempPath;
    std::string modulePath;

    // Makes op fail whenever the predicate holds for the call's argument (a
    // path, a size written as decimal text, a handle as text, ...).
    void FailWhen(Op op, std::function<bool(const std::string&)> predicate);
    void FailAlways(Op op);
    // A copy inside the system writes bytes as WriteFile does: where a
    // WriteFile fault holds for the bytes it would copy, it copies none and
    // leaves them to WriteFile. Its own fault (argument: those bytes) makes
    // it copy none, as a file system that cannot copy that way; it copies at
    // most copyFileRangeLimit bytes a call, as a system that stops short.
    std::size_t copyFileRangeLimit = SIZE_MAX;
    // Bytes copied inside the system so far.
    std::atomic<std::uint64_t> bytesCopiedInside{0};

    // What a failing CreateDirectory reports.
    CreateDirectoryResult createDirectoryFailure = CreateDirectoryResult::Failed;

    // Files opened through the shell, in order. A launch that does not fail
    // starts a simulated process, unless launchesGiveNoProcess is set.
    std::vector<std::string> launches;
    bool launchesGiveNoProcess = false;
    std::vector<ProcessHandle> launchedProcesses;

    // Times and attributes set, in order: "SetFileTime <path> <creation> <write>",
    // "SetFileAttributes <path> <attributes>".
    std::vector<std::string> statusChanges;

    // Simulated processes. A handle stays valid until CloseHandle.
    ProcessHandle StartProcess();
    void EndProcess(ProcessHandle process, std::uint32_t exitCode);
    bool IsClosed(ProcessHandle process) const;

    // AssignProcessToJobObject counts its calls.
    std::atomic<int> jobAssignments{0};

    // Other processes' use of files: FolderUsedByOthers reports a folder
    // used while a path inside it (other than the exception) is in use, and
    // counts its calls. The lock itself is real (the host's).
    void UseByOthers(const std::string& path);
    void EndUseByOthers(const std::string& path);
    std::atomic<int> folderUseQueries{0};
    // The lock last handed to launches (kInvalidFile before).
    std::atomic<FileHandle> handedLock{kInvalidFile};

    // Simulated time: Sleep returns at once, adds its argument to sleptMs,
    // moves the calendar clock (now, in seconds) on by as much, and then runs
    // the sleep hook (if any) on the sleeping thread.
    std::atomic<std::int64_t> now{1'700'000'000};
    std::atomic<std::uint64_t> sleptMs{0};
    std::function<void(std::uint32_t)> onSleep;

    // False: BeginThread succeeds but keeps the body instead of running it
    // (for tests that start the program but not its background work).
    bool runThreads = true;
    std::vector<std::function<void()>> heldThreads;

    // Threads started with BeginThread; JoinThreads waits for all of them.
    void JoinThreads();

    // Settings as stored: key "registryKey\\profile\\section\\entry".
    std::map<std::string, std::string> settings;
    // The files ProgramBarredFromRunning reports as barred.
    std::vector<std::string> barredPrograms;

    // --- Platform ---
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
    // Fails as CreateFile does (Op::CreateFile, argument: the path), with Failed.
    CreateNewResult CreateNewFile(const std::string& path, FileHandle& file) override;
    bool ReplaceFile(const std::string& replacement, const std::string& target) override;
    bool ShellExecuteEx(const std::string& file, ProcessHandle& process) override;
    std::size_t CopyFileRange(FileHandle from, std::uint64_t offset, FileHandle to, std::size_t size) override;
    bool ProgramBarredFromRunning(const std::string& file) override;
    bool GetTempPath(std::string& path) override;
    CreateDirectoryResult CreateDirectory(const std::string& path) override;
    bool RemoveDirectory(const std::string& path) override;
    bool FindFiles(const std::string& folder, std::vector<FindData>& entries) override;
    bool RemoveFolderTree(const std::string& folder) override;
    FileHandle AcquireFolderLock(const std::string& lockPath, LockAcquire how) override;
    void HandFolderLockToLaunches(FileHandle lock) override;
    FolderUse FolderUsedByOthers(const std::string& folder, const std::string& exceptFile) override;
    bool GetExitCodeProcess(ProcessHandle process, std::uint32_t& exitCode) override;
    WaitResult WaitForSingleObject(ProcessHandle process, std::uint32_t milliseconds) override;
    void CloseHandle(ProcessHandle process) override;
    bool AssignProcessToJobObject() override;
    bool BeginThread(std::function<void()> body) override;
    void Sleep(std::uint32_t milliseconds) override;
    std::int64_t GetCalendarTime() override;
    [[noreturn]] void ExitProcess(int exitCode) override;
    int GetProfileInt(const std::string& registryKey, const std::string& profile, const std::string& section,
                      const std::string& entry, int defaultValue) override;
    bool WriteProfileInt(const std::string& registryKey, const std::string& profile, const std::string& section,
                         const std::string& entry, int value) override;
    std::string GetProfileString(const std::string& registryKey, const std::string& profile,
                                 const std::string& section, const std::string& entry,
                                 const std::string& defaultValue) override;
    bool WriteProfileString(const std::string& registryKey, const std::string& profile, const std::string& section,
                            const std::string& entry, const std::string& value) override;

private:
    bool Fails(Op op, const std::string& argument) const;
    bool HasFault(Op op) const;
    static std::string SettingKey(const std::string& registryKey, const std::string& profile,
                                  const std::string& section, const std::string& entry);

    Platform& real_;
    std::string root_;
    mutable std::mutex mutex_;
    std::map<Op, std::function<bool(const std::string&)>> failures_;
    std::map<FileHandle, std::string> openPaths_;  // what each open handle is, for the copies' faults
    std::vector<std::string> usedByOthers_;

    struct Process {
        std::atomic<bool> running{true};
        std::atomic<std::uint32_t> exitCode{kStillActive};
        std::atomic<bool> closed{false};
    };
    std::deque<Process> processes_;  // handle = index + 1; deque keeps addresses stable
    std::vector<std::thread> threads_;
};

// Reads and writes whole real files (test set-up and checks).
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& contents);
bool FileExists(const std::string& path);
