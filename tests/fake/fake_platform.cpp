/*
 * Implements the Platform interface for tests: file calls pass through to the native platform
 * inside a fresh temporary folder, while processes, settings, time, threads and launches are
 * simulated and recorded. Most overridden calls first ask Fails whether a test-registered
 * predicate for their Op holds for the call's argument; if it does, they return the failure value
 * without touching the real platform. One mutex guards the failure table, the open-path map, the
 * process and thread lists and the recorded vectors. Predicates and the sleep hook are copied out
 * and run outside that mutex. The constructor installs the fake, and the destructor joins its
 * threads before uninstalling it and deleting the folder.
 */
#include "fake/fake_platform.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/profile_int.h"

namespace fs = std::filesystem;

namespace {

// Tries random names under the system temp directory until create_directory succeeds; it returns
// false for a name already present, so two fakes never share a root.
std::string FreshRoot()
{
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (;;) {
        fs::path dir = fs::temp_directory_path() / ("larkspan-test-" + std::to_string(random() % 1000000000));
        std::error_code error;
        if (fs::create_directory(dir, error)) {
            std::string root = dir.string();
            // The trailing separator lets callers append names directly, as the constructor does
            // with "tmp".
            if (root.back() != kPathSeparator) root += kPathSeparator;
            return root;
        }
    }
}

}  // namespace

// real_ is bound to the native platform before InstallPlatform replaces the global one, so
// pass-through calls keep reaching the host.
FakePlatform::FakePlatform() : real_(NativePlatform()), root_(FreshRoot())
{
    tempPath = root_ + "tmp" + kPathSeparator;
    fs::create_directory(tempPath);
#ifdef _WIN32
    modulePath = root_ + "Viewer.exe";
#else
    modulePath = root_ + "viewer";
#endif
    // Installed last, so code that reaches the platform finds tempPath and modulePath already set.
    InstallPlatform(this);
}

FakePlatform::~FakePlatform()
{
    // Threads are joined while the fake is still installed, because a running body may still call
    // the platform. The folder goes last, and errors are caught in error_code so the destructor
    // does not throw.
    JoinThreads();
    InstallPlatform(nullptr);
    std::error_code error;
    fs::remove_all(root_, error);
}

void FakePlatform::FailWhen(Op op, std::function<bool(const std::string&)> predicate)
{
    std::lock_guard lock(mutex_);
    // Each Op holds one predicate, so a later FailWhen for the same op replaces the earlier one.
    failures_[op] = std::move(predicate);
}

void FakePlatform::FailAlways(Op op)
{
    FailWhen(op, [](const std::string&) { return true; });
}

bool FakePlatform::HasFault(Op op) const
{
    std::lock_guard lock(mutex_);
    return failures_.count(op) != 0;
}

bool FakePlatform::Fails(Op op, const std::string& argument) const
{
    std::function<bool(const std::string&)> predicate;
    {
        std::lock_guard lock(mutex_);
        auto it = failures_.find(op);
        if (it == failures_.end()) return false;
        // The predicate is copied out and called after the lock is released, so a predicate may
        // call back into the fake without deadlocking on the non-recursive mutex.
        predicate = it->second;
    }
    return predicate(argument);
}

ProcessHandle FakePlatform::StartProcess()
{
    std::lock_guard lock(mutex_);
    processes_.emplace_back();
    // The handle is the new list size, so the first process gets 1 and handle h lives at index h -
    // 1.
    return static_cast<ProcessHandle>(processes_.size());
}

void FakePlatform::EndProcess(ProcessHandle process, std::uint32_t exitCode)
{
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for a handle StartProcess never returned.
    Process& p = processes_.at(process - 1);
    p.exitCode = exitCode;
    p.running = false;
}

bool FakePlatform::IsClosed(ProcessHandle process) const
{
    std::lock_guard lock(mutex_);
    return processes_.at(process - 1).closed;
}

void FakePlatform::JoinThreads()
{
    for (;;) {
        std::thread t;
        {
            std::lock_guard lock(mutex_);
            if (threads_.empty()) return;
            // Threads are taken one at a time, and the lock is released before each join. A body
            // that starts more threads while being joined adds to the list, and the loop joins
            // those too before returning on an empty list.
            t = std::move(threads_.back());
            threads_.pop_back();
        }
        if (t.joinable()) t.join();
    }
}

std::string FakePlatform::GetModuleFileName()
{
    // A fault yields an empty path rather than modulePath.
    return Fails(Op::GetModuleFileName, "") ? std::string() : modulePath;
}

std::string FakePlatform::CharLower(const std::string& text)
{
    return real_.CharLower(text);
}

std::string FakePlatform::CharUpper(const std::string& text)
{
    return real_.CharUpper(text);
}

ProgramFileLocation FakePlatform::LocateProgramFile(const std::string& modulePath)
{
    return real_.LocateProgramFile(modulePath);
}

void* FakePlatform::HeapAlloc(std::size_t size)
{
    // The predicate sees the size as decimal text, for example "4096".
    return Fails(Op::HeapAlloc, std::to_string(size)) ? nullptr : real_.HeapAlloc(size);
}

void FakePlatform::HeapFree(void* block)
{
    real_.HeapFree(block);
}

FileHandle FakePlatform::CreateFile(const std::string& path, FileAccess access)
{
    if (Fails(Op::CreateFile, path)) return kInvalidFile;
    const FileHandle file = real_.CreateFile(path, access);
    if (file != kInvalidFile) {
        std::lock_guard lock(mutex_);
        // The path is kept per handle so CopyFileRange can read the source bytes when judging its
        // faults.
        openPaths_[file] = path;
    }
    return file;
}

bool FakePlatform::GetFileSize(FileHandle file, std::uint64_t& size)
{
    return !Fails(Op::GetFileSize, std::to_string(file)) && real_.GetFileSize(file, size);
}

bool FakePlatform::ReadFile(FileHandle file, void* buffer, std::size_t size, std::size_t& bytesRead)
{
    return !Fails(Op::ReadFile, std::to_string(file)) && real_.ReadFile(file, buffer, size, bytesRead);
}

bool FakePlatform::ReadFileAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t size,
                              std::size_t& bytesRead)
{
    return !Fails(Op::ReadFile, std::to_string(file)) && real_.ReadFileAt(file, offset, buffer, size, bytesRead);
}

bool FakePlatform::WriteFile(FileHandle file, const void* data, std::size_t size)
{
    // The predicate receives the bytes being written, not a path or handle, so a test can fail
    // writes of particular content.
    return !Fails(Op::WriteFile, std::string(static_cast<const char*>(data), size)) &&
           real_.WriteFile(file, data, size);
}

bool FakePlatform::CloseFile(FileHandle file)
{
    {
        std::lock_guard lock(mutex_);
        openPaths_.erase(file);
    }
    // The entry in openPaths_ is dropped first so a reused handle number is not mistaken for the
    // old file. The real close runs before the fault check, so an injected CloseFile failure still
    // releases the descriptor.
    const bool closed = real_.CloseFile(file);  // always release the descriptor
    return closed && !Fails(Op::CloseFile, std::to_string(file));
}

bool FakePlatform::DeleteFile(const std::string& path)
{
    return !Fails(Op::DeleteFile, path) && real_.DeleteFile(path);
}

bool FakePlatform::GetTempPath(std::string& path)
{
    if (Fails(Op::GetTempPath, "")) return false;
    path = tempPath;
    return true;
}

CreateDirectoryResult FakePlatform::CreateDirectory(const std::string& path)
{
    // The failure value is whatever the test set in createDirectoryFailure.
    if (Fails(Op::CreateDirectory, path)) return createDirectoryFailure;
    return real_.CreateDirectory(path);
}

bool FakePlatform::RemoveDirectory(const std::string& path)
{
    return !Fails(Op::RemoveDirectory, path) && real_.RemoveDirectory(path);
}

bool FakePlatform::FindFiles(const std::string& folder, std::vector<FindData>& entries)
{
    return !Fails(Op::FindFiles, folder) && real_.FindFiles(folder, entries);
}

bool FakePlatform::GetExitCodeProcess(ProcessHandle process, std::uint32_t& exitCode)
{
    // kNoProcess, a handle past the list and a closed handle all report failure before any
    // indexing.
    if (process == kNoProcess || Fails(Op::GetExitCodeProcess, std::to_string(process))) return false;
    std::lock_guard lock(mutex_);
    if (process > processes_.size() || processes_[process - 1].closed) return false;
    exitCode = processes_[process - 1].exitCode;
    return true;
}

WaitResult FakePlatform::WaitForSingleObject(ProcessHandle process, std::uint32_t)
{
    if (process == kNoProcess || Fails(Op::WaitForSingleObject, std::to_string(process))) return WaitResult::Failed;
    std::lock_guard lock(mutex_);
    if (process > processes_.size() || processes_[process - 1].closed) return WaitResult::Failed;
    // No waiting happens and the timeout argument is ignored: a running process gives Timeout at
    // once, an ended one Signaled.
    return processes_[process - 1].running ? WaitResult::Timeout : WaitResult::Signaled;
}

void FakePlatform::CloseHandle(ProcessHandle process)
{
    std::lock_guard lock(mutex_);
    // Unknown handles are ignored, and closing twice has no further effect.
    if (process != kNoProcess && process <= processes_.size()) processes_[process - 1].closed = true;
}

bool FakePlatform::AssignProcessToJobObject()
{
    // The count rises even when the call then fails.
    ++jobAssignments;
    return !Fails(Op::AssignProcessToJobObject, "");
}

void FakePlatform::UseByOthers(const std::string& path)
{
    std::lock_guard lock(mutex_);
    usedByOthers_.push_back(path);
}

void FakePlatform::EndUseByOthers(const std::string& path)
{
    std::lock_guard lock(mutex_);
    // std::erase removes every copy, so two UseByOthers of one path are both cleared by a single
    // EndUseByOthers.
    std::erase(usedByOthers_, path);
}

FolderUse FakePlatform::FolderUsedByOthers(const std::string& folder, const std::string& exceptFile)
{
    ++folderUseQueries;
    if (Fails(Op::FolderUsedByOthers, folder)) return FolderUse::Unknown;
    std::lock_guard lock(mutex_);
    for (const std::string& path : usedByOthers_) {
        // Matching is a plain text prefix test, so folder "/r/a" counts "/r/ab/f" as inside it.
        // The exception must equal the whole path.
        if (path.starts_with(folder) && path != exceptFile) return FolderUse::Used;
    }
    return FolderUse::Unused;
}

bool FakePlatform::RemoveFolderTree(const std::string& folder)
{
    return !Fails(Op::RemoveFolderTree, folder) && real_.RemoveFolderTree(folder);
}

FileHandle FakePlatform::AcquireFolderLock(const std::string& lockPath, LockAcquire how)
{
    if (Fails(Op::AcquireFolderLock, lockPath)) return kInvalidFile;
    const FileHandle file = real_.AcquireFolderLock(lockPath, how);
    if (file != kInvalidFile) {
        std::lock_guard lock(mutex_);
        // Lock files are tracked like files from CreateFile.
        openPaths_[file] = lockPath;
    }
    return file;
}

void FakePlatform::HandFolderLockToLaunches(FileHandle lock)
{
    // Not passed on to the real one: the fake's launches are simulated.
    handedLock = lock;
}

bool FakePlatform::BeginThread(std::function<void()> body)
{
    if (Fails(Op::BeginThread, "")) return false;
    std::lock_guard lock(mutex_);
    // With runThreads false, the body is stored in heldThreads and never run by the fake, yet the
    // call still reports success.
    if (!runThreads) {
        heldThreads.push_back(std::move(body));
        return true;
    }
    threads_.emplace_back(std::move(body));
    return true;
}

void FakePlatform::Sleep(std::uint32_t milliseconds)
{
    // The calendar clock counts whole seconds: it moves on each time the
    // slept total passes one.
    const std::uint64_t before = sleptMs.fetch_add(milliseconds);
    // The clock moves by the whole seconds crossed. With sleptMs at 900, Sleep(250) gives
    // 1150/1000 - 900/1000 = 1 second. A second Sleep(250) gives 1400/1000 - 1150/1000 = 0.
    now += static_cast<std::int64_t>((before + milliseconds) / 1000 - before / 1000);
    std::function<void(std::uint32_t)> hook;
    {
        std::lock_guard lock(mutex_);
        // The hook is copied under the lock and called outside it, so the hook may call into the
        // fake.
        hook = onSleep;
    }
    if (hook) hook(milliseconds);
    std::this_thread::yield();
}

std::int64_t FakePlatform::GetCalendarTime()
{
    return now;
}

void FakePlatform::ExitProcess(int exitCode)
{
    throw FakeExit{exitCode};
}

std::string FakePlatform::SettingKey(const std::string& registryKey, const std::string& profile,
                                     const std::string& section, const std::string& entry)
{
    return registryKey + "\\" + profile + "\\" + section + "\\" + entry;
}

int FakePlatform::GetProfileInt(const std::string& registryKey, const std::string& profile,
                                const std::string& section, const std::string& entry, int defaultValue)
{
    std::lock_guard lock(mutex_);
    auto it = settings.find(SettingKey(registryKey, profile, section, entry));
    if (it == settings.end()) return defaultValue;
    // The Linux store's rule: a text that is not wholly a number reads as absent.
    int value = 0;
    // Values are stored as text, so after WriteProfileString writes "12x", GetProfileInt returns
    // the default. Reads never consult faults.
    return ProfileIntFromText(it->second, value) ? value : defaultValue;
}

bool FakePlatform::WriteProfileInt(const std::string& registryKey, const std::string& profile,
                                   const std::string& section, const std::string& entry, int value)
{
    // The WriteProfile predicate sees only the entry name, not the key or the value.
    if (Fails(Op::WriteProfile, entry)) return false;
    std::lock_guard lock(mutex_);
    settings[SettingKey(registryKey, profile, section, entry)] = std::to_string(value);
    return true;
}

std::string FakePlatform::GetProfileString(const std::string& registryKey, const std::string& profile,
                                           const std::string& section, const std::string& entry,
                                           const std::string& defaultValue)
{
    std::lock_guard lock(mutex_);
    auto it = settings.find(SettingKey(registryKey, profile, section, entry));
    return it == settings.end() ? defaultValue : it->second;
}

bool FakePlatform::WriteProfileString(const std::string& registryKey, const std::string& profile,
                                      const std::string& section, const std::string& entry,
                                      const std::string& value)
{
    if (Fails(Op::WriteProfile, entry)) return false;
    std::lock_guard lock(mutex_);
    settings[SettingKey(registryKey, profile, section, entry)] = value;
    return true;
}

bool FakePlatform::GetFileStatus(const std::string& path, FileStatus& status)
{
    return !Fails(Op::GetFileStatus, path) && real_.GetFileStatus(path, status);
}

bool FakePlatform::SetFileTime(const std::string& path, std::int64_t creationTime, std::int64_t lastWriteTime)
{
    {
        std::lock_guard lock(mutex_);
        // The change is recorded before the fault check, so failed attempts also appear in
        // statusChanges.
        statusChanges.push_back("SetFileTime " + path + " " + std::to_string(creationTime) + " " +
                                std::to_string(lastWriteTime));
    }
    return !Fails(Op::SetFileTime, path) && real_.SetFileTime(path, creationTime, lastWriteTime);
}

bool FakePlatform::SetFileAttributes(const std::string& path, std::uint32_t attributes)
{
    {
        std::lock_guard lock(mutex_);
        statusChanges.push_back("SetFileAttributes " + path + " " + std::to_string(attributes));
    }
    return !Fails(Op::SetFileAttributes, path) && real_.SetFileAttributes(path, attributes);
}

CreateNewResult FakePlatform::CreateNewFile(const std::string& path, FileHandle& file)
{
    // The handle is reset first, so every non-Created result leaves kInvalidFile.
    file = kInvalidFile;
    if (Fails(Op::CreateFile, path)) return CreateNewResult::Failed;
    const CreateNewResult result = real_.CreateNewFile(path, file);
    if (result == CreateNewResult::Created) {
        std::lock_guard lock(mutex_);
        openPaths_[file] = path;
    }
    return result;
}

bool FakePlatform::ReplaceFile(const std::string& replacement, const std::string& target)
{
    return !Fails(Op::ReplaceFile, target) && real_.ReplaceFile(replacement, target);
}

bool FakePlatform::ShellExecuteEx(const std::string& file, ProcessHandle& process)
{
    process = kNoProcess;
    {
        std::lock_guard lock(mutex_);
        // The launch is recorded even when the fault check then fails it.
        launches.push_back(file);
    }
    if (Fails(Op::ShellExecuteEx, file)) return false;
    if (!launchesGiveNoProcess) {
        process = StartProcess();
        std::lock_guard lock(mutex_);
        launchedProcesses.push_back(process);
    }
    return true;
}

std::size_t FakePlatform::CopyFileRange(FileHandle from, std::uint64_t offset, FileHandle to, std::size_t size)
{
    // Source bytes are read only while a WriteFile or CopyFileRange predicate exists; otherwise
    // the call goes straight to the real copy.
    if (HasFault(Op::WriteFile) || HasFault(Op::CopyFileRange)) {
        std::string path;
        {
            std::lock_guard lock(mutex_);
            auto it = openPaths_.find(from);
            if (it != openPaths_.end()) path = it->second;
        }
        // The source is read through a separate stream opened by its recorded path. For an unknown
        // handle the path is empty, the read gets nothing, and the predicates see empty text.
        std::ifstream in(path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string bytes(size, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(size));
        // gcount trims to what was actually read, so near the end of the file the predicate sees
        // fewer than size bytes.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        if (Fails(Op::WriteFile, bytes) || Fails(Op::CopyFileRange, bytes)) return 0;
    }
    // With a limit of 4096, a request for 10000 bytes copies at most 4096, so the caller must loop
    // to finish.
    const std::size_t copied = real_.CopyFileRange(from, offset, to, std::min(size, copyFileRangeLimit));
    bytesCopiedInside += copied;
    return copied;
}

bool FakePlatform::ProgramBarredFromRunning(const std::string& file)
{
    std::lock_guard lock(mutex_);
    return std::find(barredPrograms.begin(), barredPrograms.end(), file) != barredPrograms.end();
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // Binary mode plus rdbuf copies the file byte for byte, line endings included.
    out << in.rdbuf();
    return out.str();
}

void WriteFileText(const std::string& path, const std::string& contents)
{
    // trunc replaces any existing contents rather than appending.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    // The error_code overload makes an unreadable path report false instead of throwing.
    return fs::exists(path, error);
}
