// The operating-system services the program calls, behind one interface.
//
// Operations are named after the Windows calls they stand for, so the code that
// uses them reads like the system's own description; one that does more than
// any one call is named for what it does. The program installs one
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

// Message box styles and answers, valued as their Windows counterparts. The
// boxes themselves belong to the framework (they are owned by a window).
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

// How a folder lock is taken (see Platform::AcquireFolderLock).
enum class LockAcquire {
    CreateNew,     // a new lock file, replacing one of that name (Linux: locked before it shows under it)
    LeftBehind,    // the existing lock file of a folder an earlier run left (Linux: one of ours, no link)
};

// Whether processes other than this one use anything inside a folder.
enum class FolderUse {
    Unused,
    Used,
    Unknown,  // the system does not let this process see it
};

// What CreateNewFile met: a name already taken (by a file, a folder or a
// link) is worth trying another name for; any other failure is not.
enum class CreateNewResult {
    Created,
    AlreadyExists,
    Failed,
};

// The longest path and the longest name in a folder that the file calls
// take, in bytes: MAX_PATH less its NUL on Windows (the A calls), PATH_MAX
// less its NUL on Linux; 255 for a name on both.
#ifdef _WIN32
inline constexpr std::size_t kMaxPathLength = 259;
#else
inline constexpr std::size_t kMaxPathLength = 4095;
#endif
inline constexpr std::size_t kMaxNameLength = 255;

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

// Times in whole seconds since 1 January 1970, UTC; attributes valued as
// Windows's FILE_ATTRIBUTE_* bits.
struct FileStatus {
    std::int64_t creationTime = 0;
    std::int64_t lastAccessTime = 0;
    std::int64_t lastWriteTime = 0;
    std::uint32_t attributes = 0;
};
inline constexpr std::uint32_t kFileAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kFileAttributeHidden = 0x2;
inline constexpr std::uint32_t kFileAttributeDirectory = 0x10;

struct FindData {
    std::string name;
    bool isDirectory = false;
    // A symbolic link or (Windows) another reparse point, such as a junction:
    // removing it removes the link only, and nothing is ever entered through it.
    bool isLink = false;
};

// Where the program's own file lies (see Platform::LocateProgramFile).
struct ProgramFileLocation {
    std::string folderFrom;  // the path the folder is taken from; shown when it has none
    std::string folder;      // ending in a separator; empty when folderFrom has no folder part
    std::string fileName;
};

class Platform {
public:
    virtual ~Platform() = default;

    // --- module and text ---------------------------------------------------
    // Full path of the running executable.
    virtual std::string GetModuleFileName() = 0;
    // Lower-casing in the system code page; never changes the length.
    virtual std::string CharLower(const std::string& text) = 0;
    // Upper-casing, the same way.
    virtual std::string CharUpper(const std::string& text) = 0;
    // The program file, by this system's rule, from the running module's
    // path. Windows takes the folder of the framework's help-file path (the
    // module's path with ".HLP" for its extension), lower-cased, and the
    // module's name without its extension followed by ".exe". Linux takes the
    // running executable itself, letter case kept: a case-sensitive file
    // system must not see a lower-cased path.
    virtual ProgramFileLocation LocateProgramFile(const std::string& modulePath) = 0;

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
    // Reads up to size bytes from a position of a file open for reading,
    // wherever its current position is; bytesRead may come back short at
    // the end of the file. Offsets past 4 GiB work on every target.
    virtual bool ReadFileAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t size,
                            std::size_t& bytesRead) = 0;
    // Writes all size bytes or fails.
    virtual bool WriteFile(FileHandle file, const void* data, std::size_t size) = 0;
    virtual bool CloseFile(FileHandle file) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;
    // Times and attributes of a file or folder; false when it cannot be had.
    virtual bool GetFileStatus(const std::string& path, FileStatus& status) = 0;
    // Sets the creation and last-write times and leaves the last-access time
    // as it was. (Linux keeps no creation time: only the last-write time is set.)
    virtual bool SetFileTime(const std::string& path, std::int64_t creationTime, std::int64_t lastWriteTime) = 0;
    // Replaces the attributes. (Linux has no hidden mark: it succeeds doing nothing.)
    virtual bool SetFileAttributes(const std::string& path, std::uint32_t attributes) = 0;
    // Creates a file under a name nothing has (CREATE_NEW; on Linux
    // O_CREAT|O_EXCL|O_NOFOLLOW, readable by its owner only), open for
    // writing and unshared. A link under the name is never followed: the
    // name counts as taken.
    virtual CreateNewResult CreateNewFile(const std::string& path, FileHandle& file) = 0;
    // Puts a closed file made by CreateNewFile in target's place in one step,
    // so target is never missing or half written. An existing target passes
    // on what the user set on it: Windows (ReplaceFileA) its attributes and
    // security, Linux its permission bits (and its owner where that may be
    // given); a new target is made as any new file (Linux: the umask
    // decides). False, with target as it was and the replacement still
    // there, when it cannot be done: target is a folder, or in use, or
    // (Windows) marked read-only.
    virtual bool ReplaceFile(const std::string& replacement, const std::string& target) = 0;

    // --- copies inside the system -----------------------------------------
    // Copies up to size bytes from offset in one file to the current position
    // of another without passing them through the program's memory
    // (copy_file_range on Linux) and moves that position on. Returns how many
    // bytes it copied: fewer when the system stops short, none where the file
    // systems cannot copy this way (and always none on Windows). The caller
    // writes whatever is left.
    virtual std::size_t CopyFileRange(FileHandle from, std::uint64_t offset, FileHandle to, std::size_t size) = 0;

    // --- directories -------------------------------------------------------
    // The user's temporary directory, ending in a separator; false when unknown.
    virtual bool GetTempPath(std::string& path) = 0;
    virtual CreateDirectoryResult CreateDirectory(const std::string& path) = 0;
    virtual bool RemoveDirectory(const std::string& path) = 0;
    // Every entry of a folder (Windows lists "." and ".." too), with its
    // directory attribute. False when the folder cannot be listed.
    virtual bool FindFiles(const std::string& folder, std::vector<FindData>& entries) = 0;
    // Removes a folder (a path ending in a separator) and all it holds; a
    // link inside is removed, never followed. Linux works relative to the
    // folder as it opened it, so nothing swapped in meanwhile is followed.
    // Windows first renames the folder to a private name, which the system
    // refuses while a file in it is in use; nothing is removed then. False
    // when the folder itself is still there.
    virtual bool RemoveFolderTree(const std::string& folder) = 0;

    // --- the lock that marks a work folder as live -------------------------
    // A lock file held for as long as the handle is open, so that another
    // process can tell whether a holder still runs: no sharing on Windows,
    // an exclusive flock on Linux. kInvalidFile when another process holds
    // it or, for LeftBehind, when there is none. Released with CloseFile.
    virtual FileHandle AcquireFolderLock(const std::string& lockPath, LockAcquire how) = 0;
    // Every product launched from now on holds the lock too, so that the
    // folder stays live while one runs, whatever becomes of this process
    // (Linux: as descriptor 3 of programs it starts itself). Windows's shell
    // passes on no handle: there the folder's files in use keep it instead.
    virtual void HandFolderLockToLaunches(FileHandle lock) = 0;
    // Whether a process other than this one uses anything inside a folder
    // (a path ending in a separator): its working folder, its program, a file
    // it has open or mapped. The file exceptFile (a full path; may be empty)
    // does not count. Linux looks at every process of this user; Windows
    // sees only the program each process runs.
    virtual FolderUse FolderUsedByOthers(const std::string& folder, const std::string& exceptFile) = 0;

    // --- processes, threads, time ------------------------------------------
    // Opens a file with the action the system associates with its type (no
    // verb, no parameters, no working folder, shown normally). True when the
    // shell succeeded; process is then the started process, or kNoProcess
    // when the shell gave none (a document handed to a running application).
    virtual bool ShellExecuteEx(const std::string& file, ProcessHandle& process) = 0;
    // True when file is a program that the file system it lies on will not
    // let run: on Linux an ELF file on a mount with noexec (a '#!' script
    // there is started through its interpreter instead, so it is not barred).
    // Windows has no such mounts: always false.
    virtual bool ProgramBarredFromRunning(const std::string& file) = 0;
    virtual bool GetExitCodeProcess(ProcessHandle process, std::uint32_t& exitCode) = 0;
    virtual WaitResult WaitForSingleObject(ProcessHandle process, std::uint32_t milliseconds) = 0;
    virtual void CloseHandle(ProcessHandle process) = 0;
    // From now on every process this run starts, and every process those
    // start in turn, stays known, whatever becomes of its parent: on Windows
    // this process enters a job object that its children inherit (no limit on
    // them, and one that asks may break away). Linux sees every process of
    // the user through /proc and needs nothing: always true. False when the
    // system refuses.
    virtual bool AssignProcessToJobObject() = 0;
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
};

// The installed implementation. The program installs the real one first thing;
// tests install a fake. With none installed it stops the process with a
// message: a test that forgot its fake must not touch the real home folder.
Platform& Sys();
void InstallPlatform(Platform* platform);

// Sys().CharLower as a plain function, for rules that take their lower-casing
// as an argument (package/paths.h).
std::string SystemCharLower(const std::string& text);

// The real implementation of this build (win32 or posix).
Platform& NativePlatform();

// An open file, closed on every path out.
class File {
public:
    File() = default;
    explicit File(FileHandle handle) : handle_(handle) {}
    File(File&& other) noexcept : handle_(other.Release()) {}
    File& operator=(File&& other) noexcept
    {
        if (this != &other) {
            Close();
            handle_ = other.Release();
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { Close(); }

    // Opens through the installed platform; check with IsOpen.
    static File Open(const std::string& path, FileAccess access) { return File(Sys().CreateFile(path, access)); }

    bool IsOpen() const { return handle_ != kInvalidFile; }
    FileHandle Get() const { return handle_; }
    FileHandle Release()
    {
        const FileHandle h = handle_;
        handle_ = kInvalidFile;
        return h;
    }
    // Closes now; false when the close failed (unflushed data may be lost).
    bool Close()
    {
        if (!IsOpen()) return true;
        return Sys().CloseFile(Release());
    }

private:
    FileHandle handle_ = kInvalidFile;
};
