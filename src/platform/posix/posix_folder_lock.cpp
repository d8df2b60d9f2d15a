// The lock that marks a work folder as live, and who else uses a folder, on
// Linux.
//
// The lock is an exclusive flock on a lock file. flock belongs to the open
// file description, not to the process: every product launched while it is
// held gets a copy of the descriptor, so the lock stays taken for as long as
// this run or any of them lives, and a run killed outright does not let a
// later one remove a folder its products still read from. A product may
// close what it inherited, so a folder also counts as used while a process
// of the user's has anything inside it: /proc tells.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_retry.h"

namespace {

bool TakeLock(int fd)
{
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

// Above the descriptors a launch hands on (kHandedLockDescriptor): a launch
// copies the lock there, which must be another descriptor than its own for
// the copy to lose close-on-exec.
int MovedAboveHandedOnes(int fd)
{
    if (fd < 0 || fd > kHandedLockDescriptor) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kHandedLockDescriptor + 1);
    close(fd);
    return moved;
}

// The target of a /proc link ("" when it cannot be read).
std::string LinkTarget(const std::string& path)
{
    char buffer[PATH_MAX + 16];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

// What a process uses, seen from /proc: its working folder, its program, its
// open files and its mapped files.
class UseOfFolder {
public:
    UseOfFolder(std::string folder, std::string except) : folder_(std::move(folder)), except_(std::move(except)) {}

    bool Inside(const std::string& path) const
    {
        if (path.empty() || path == except_) return false;
        return path == folder_ || (path.size() > folder_.size() && path.compare(0, folder_.size(), folder_) == 0 &&
                                   path[folder_.size()] == '/');
    }

    bool UsedBy(const std::string& proc) const
    {
        if (Inside(LinkTarget(proc + "/cwd")) || Inside(LinkTarget(proc + "/exe"))) return true;
        if (DIR* fds = opendir((proc + "/fd").c_str())) {
            bool used = false;
            while (const dirent* e = readdir(fds)) {
                if (e->d_name[0] != '.' && Inside(LinkTarget(proc + "/fd/" + e->d_name))) {
                    used = true;
                    break;
                }
            }
            closedir(fds);
            if (used) return true;
        }
        return MapsInside(proc + "/maps");
    }

private:
    // A mapped file shows in the last field of its line, from its first '/'.
    bool MapsInside(const std::string& path) const
    {
        const int fd = OpenRetrying(AT_FDCWD, path.c_str(), O_RDONLY);
        if (fd < 0) return false;
        std::string text;
        char buffer[8192];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        close(fd);
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::size_t slash = text.find('/', start);
            if (slash < end && Inside(text.substr(slash, end - slash))) return true;
            start = end + 1;
        }
        return false;
    }

    std::string folder_;
    std::string except_;
};

}  // namespace

FileHandle PosixPlatform::AcquireFolderLock(const std::string& path, LockAcquire how)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return kInvalidFile;
    const std::string folderPath = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    const int folder = OpenRetrying(AT_FDCWD, folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (folder < 0) return kInvalidFile;
    int fd = -1;
    struct stat st {};
    if (how == LockAcquire::CreateNew) {
        // Locked under a name of its own and only then given its name, so
        // that no other process ever finds it unlocked.
        const std::string draft = name + ".new" + std::to_string(getpid());
        fd = OpenRetrying(folder, draft.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd >= 0 && (!TakeLock(fd) || renameat(folder, draft.c_str(), folder, name.c_str()) != 0)) {
            unlinkat(folder, draft.c_str(), 0);
            close(fd);
            fd = -1;
        }
    } else if (fstat(folder, &st) == 0 && st.st_uid == geteuid()) {
        // The temporary directory is shared with other users: only a plain
        // file of ours, in a folder of ours that is no link, counts.
        fd = OpenRetrying(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || !TakeLock(fd))) {
            close(fd);
            fd = -1;
        }
    }
    close(folder);
    fd = MovedAboveHandedOnes(fd);
    return fd < 0 ? kInvalidFile : fd;
}

FolderUse PosixPlatform::FolderUsedByOthers(const std::string& folder, const std::string& exceptFile)
{
    // /proc shows resolved paths: the folder's and the exception's too.
    char* resolved = realpath(folder.c_str(), nullptr);
    if (!resolved) return FolderUse::Unknown;
    const std::string real = resolved;
    std::free(resolved);
    std::string except;
    if (!exceptFile.empty()) {
        const std::size_t slash = exceptFile.rfind('/');
        except = real + "/" + exceptFile.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    const UseOfFolder use(real, except);

    DIR* proc = opendir("/proc");
    if (!proc) return FolderUse::Unknown;
    const pid_t self = getpid();
    const uid_t user = geteuid();
    FolderUse result = FolderUse::Unused;
    while (const dirent* e = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        struct stat st {};
        // Another user's processes cannot use a folder only this user may enter.
        if (stat(dir.c_str(), &st) != 0 || st.st_uid != user) continue;
        if (use.UsedBy(dir)) {
            result = FolderUse::Used;
            break;
        }
    }
    closedir(proc);
    return result;
}
