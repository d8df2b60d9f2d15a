// A platform that hands every call to another one. Tools and tests derive
// from it to change one or two calls (the program file a run reads, say) and
// keep the real behaviour of everything else.
#pragma once

#include <cstdlib>
#include <utility>

#include "platform/platform.h"

// Each override calls the same member of inner_ with the same arguments and returns its result, so
// a derived class that overrides one call changes only that call. The inner platform is held by
// reference and must outlive this object.
class ForwardingPlatform : public Platform {
public:
    // Stores only the reference, so nothing of inner is copied. Because the member is a reference,
    // the class cannot be copy-assigned.
    explicit ForwardingPlatform(Platform& inner) : inner_(inner) {}

    std::string GetModuleFileName() override { return inner_.GetModuleFileName(); }
    std::string CharLower(const std::string& t) override { return inner_.CharLower(t); }
    std::string CharUpper(const std::string& t) override { return inner_.CharUpper(t); }
    // GetProgramFolder and ProgramFilePath both pass GetModuleFileName's result here, so
    // overriding this one call changes which program file a run opens.
    ProgramFileLocation LocateProgramFile(const std::string& m) override { return inner_.LocateProgramFile(m); }
    void* HeapAlloc(std::size_t s) override { return inner_.HeapAlloc(s); }
    void HeapFree(void* b) override { inner_.HeapFree(b); }
    FileHandle CreateFile(const std::string& p, FileAccess a) override { return inner_.CreateFile(p, a); }
    // OpenPackageFile treats false here like a failed open and shows the unable-to-read message.
    bool GetFileSize(FileHandle f, std::uint64_t& s) override { return inner_.GetFileSize(f, s); }
    bool ReadFile(FileHandle f, void* b, std::size_t s, std::size_t& r) override { return inner_.ReadFile(f, b, s, r); }
    // PackageFile::ReadBytes loops on the returned count, so an override may return fewer bytes
    // than asked; a count of zero ends the read as failed.
    bool ReadFileAt(FileHandle f, std::uint64_t at, void* b, std::size_t s, std::size_t& r) override
    {
        return inner_.ReadFileAt(f, at, b, s, r);
    }
    bool WriteFile(FileHandle f, const void* d, std::size_t s) override { return inner_.WriteFile(f, d, s); }
    bool CloseFile(FileHandle f) override { return inner_.CloseFile(f); }
    bool DeleteFile(const std::string& p) override { return inner_.DeleteFile(p); }
    bool GetFileStatus(const std::string& p, FileStatus& s) override { return inner_.GetFileStatus(p, s); }
    bool SetFileTime(const std::string& p, std::int64_t c, std::int64_t w) override { return inner_.SetFileTime(p, c, w); }
    bool SetFileAttributes(const std::string& p, std::uint32_t a) override { return inner_.SetFileAttributes(p, a); }
    // SafeSave tries the next name on AlreadyExists and gives up at once on Failed, so an override
    // can steer it through the names it tries.
    CreateNewResult CreateNewFile(const std::string& p, FileHandle& f) override { return inner_.CreateNewFile(p, f); }
    // SafeSave::Commit calls this after closing the temporary file; false makes it delete the
    // temporary file and leave the target as it was.
    bool ReplaceFile(const std::string& r, const std::string& t) override { return inner_.ReplaceFile(r, t); }
    // CopyEntryBytes clamps the returned count to the entry size and reads the rest itself, so an
    // override returning 0 sends every copy through ReadRange.
    std::size_t CopyFileRange(FileHandle from, std::uint64_t at, FileHandle to, std::size_t s) override
    {
        return inner_.CopyFileRange(from, at, to, s);
    }
    bool GetTempPath(std::string& p) override { return inner_.GetTempPath(p); }
    CreateDirectoryResult CreateDirectory(const std::string& p) override { return inner_.CreateDirectory(p); }
    bool RemoveDirectory(const std::string& p) override { return inner_.RemoveDirectory(p); }
    bool FindFiles(const std::string& f, std::vector<FindData>& e) override { return inner_.FindFiles(f, e); }
    bool RemoveFolderTree(const std::string& f) override { return inner_.RemoveFolderTree(f); }
    FileHandle AcquireFolderLock(const std::string& p, LockAcquire h) override
    {
        return inner_.AcquireFolderLock(p, h);
    }
    void HandFolderLockToLaunches(FileHandle l) override { inner_.HandFolderLockToLaunches(l); }
    FolderUse FolderUsedByOthers(const std::string& f, const std::string& e) override
    {
        return inner_.FolderUsedByOthers(f, e);
    }
    bool ShellExecuteEx(const std::string& f, ProcessHandle& p) override { return inner_.ShellExecuteEx(f, p); }
    bool ProgramBarredFromRunning(const std::string& f) override { return inner_.ProgramBarredFromRunning(f); }
    bool GetExitCodeProcess(ProcessHandle p, std::uint32_t& c) override { return inner_.GetExitCodeProcess(p, c); }
    WaitResult WaitForSingleObject(ProcessHandle p, std::uint32_t ms) override
    {
        return inner_.WaitForSingleObject(p, ms);
    }
    void CloseHandle(ProcessHandle p) override { inner_.CloseHandle(p); }
    bool AssignProcessToJobObject() override { return inner_.AssignProcessToJobObject(); }
    bool BeginThread(std::function<void()> body) override { return inner_.BeginThread(std::move(body)); }
    void Sleep(std::uint32_t ms) override { inner_.Sleep(ms); }
    std::int64_t GetCalendarTime() override { return inner_.GetCalendarTime(); }
    // The inner call is not expected to return. abort keeps the noreturn promise if an inner
    // platform does return, so a caller such as ReadBranding never runs past it.
    [[noreturn]] void ExitProcess(int code) override
    {
        inner_.ExitProcess(code);
        std::abort();  // not reached: the inner one does not return either
    }
    int GetProfileInt(const std::string& k, const std::string& p, const std::string& s, const std::string& e,
                      int d) override
    {
        return inner_.GetProfileInt(k, p, s, e, d);
    }
    bool WriteProfileInt(const std::string& k, const std::string& p, const std::string& s, const std::string& e,
                         int v) override
    {
        return inner_.WriteProfileInt(k, p, s, e, v);
    }
    std::string GetProfileString(const std::string& k, const std::string& p, const std::string& s,
                                 const std::string& e, const std::string& d) override
    {
        return inner_.GetProfileString(k, p, s, e, d);
    }
    bool WriteProfileString(const std::string& k, const std::string& p, const std::string& s, const std::string& e,
                            const std::string& v) override
    {
        return inner_.WriteProfileString(k, p, s, e, v);
    }

protected:
    // Protected so a derived class can call the real behaviour around its own change.
    Platform& inner_;
};
