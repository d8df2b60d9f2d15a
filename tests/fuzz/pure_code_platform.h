// The platform for targets over code that only works on texts: letter case
// and memory as the native platform has them (deterministic on both), and a
// trap on any call that would touch files, processes or settings, which such
// code has no business making.
#pragma once

#include <string>

#include "platform/forwarding_platform.h"

class PureCodePlatform final : public ForwardingPlatform {
public:
    PureCodePlatform() : ForwardingPlatform(NativePlatform()) {}

    FileHandle CreateFile(const std::string&, FileAccess) override { __builtin_trap(); }
    bool DeleteFile(const std::string&) override { __builtin_trap(); }
    bool SetFileTime(const std::string&, std::int64_t, std::int64_t) override { __builtin_trap(); }
    bool SetFileAttributes(const std::string&, std::uint32_t) override { __builtin_trap(); }
    CreateNewResult CreateNewFile(const std::string&, FileHandle&) override { __builtin_trap(); }
    bool ReplaceFile(const std::string&, const std::string&) override { __builtin_trap(); }
    CreateDirectoryResult CreateDirectory(const std::string&) override { __builtin_trap(); }
    bool RemoveDirectory(const std::string&) override { __builtin_trap(); }
    bool RemoveFolderTree(const std::string&) override { __builtin_trap(); }
    FileHandle AcquireFolderLock(const std::string&, LockAcquire) override { __builtin_trap(); }
    void HandFolderLockToLaunches(FileHandle) override { __builtin_trap(); }
    FolderUse FolderUsedByOthers(const std::string&, const std::string&) override { __builtin_trap(); }
    bool ShellExecuteEx(const std::string&, ProcessHandle&) override { __builtin_trap(); }
    bool AssignProcessToJobObject() override { __builtin_trap(); }
    bool BeginThread(std::function<void()>) override { __builtin_trap(); }
    [[noreturn]] void ExitProcess(int) override { __builtin_trap(); }
    bool WriteProfileInt(const std::string&, const std::string&, const std::string&, const std::string&,
                         int) override
    {
        __builtin_trap();
    }
    bool WriteProfileString(const std::string&, const std::string&, const std::string&, const std::string&,
                            const std::string&) override
    {
        __builtin_trap();
    }
};

// Installs the platform once, for the life of the fuzzing process.
inline void InstallPureCodePlatform()
{
    static PureCodePlatform platform;
    InstallPlatform(&platform);
}
