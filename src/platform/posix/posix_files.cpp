// Module path, text, memory, files and folders on Linux.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <limits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/module_path.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_retry.h"

std::string PosixPlatform::GetModuleFileName()
{
    std::string path(PATH_MAX, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return path;
}

std::string PosixPlatform::CharLower(const std::string& text)
{
    // ASCII only: bytes of multi-byte UTF-8 sequences are left as they are, so
    // the length never changes.
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string PosixPlatform::CharUpper(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

ProgramFileLocation PosixPlatform::LocateProgramFile(const std::string& modulePath)
{
    return {modulePath, FolderOf(modulePath), FileNameOf(modulePath)};
}

namespace {

// Every block carries a small header that says how it was obtained. Large
// blocks (the program file's image) are mapped directly and asked for huge
// pages: filling a 100 MB image then takes a few dozen page faults instead of
// tens of thousands.
struct BlockHeader {
    void* base;
    std::size_t length;  // 0: from calloc
    std::size_t pad[2];  // keeps the block 32-byte aligned
};
static_assert(sizeof(BlockHeader) == 32);

constexpr std::size_t kMappedBlockSize = std::size_t(4) << 20;

}  // namespace

void* PosixPlatform::HeapAlloc(std::size_t size)
{
    // At least one usable byte, as the Windows heap gives: code that looks at
    // the first byte of an empty block stays inside it on both targets.
    const std::size_t usable = size ? size : 1;
    if (usable > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
    const std::size_t total = usable + sizeof(BlockHeader);
    BlockHeader* header;
    if (size >= kMappedBlockSize) {
        void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return nullptr;
        madvise(base, total, MADV_HUGEPAGE);  // a hint: fine if refused
        header = static_cast<BlockHeader*>(base);
        header->base = base;
        header->length = total;
    } else {
        header = static_cast<BlockHeader*>(std::calloc(total, 1));
        if (!header) return nullptr;
        header->base = header;
        header->length = 0;
    }
    return header + 1;  // anonymous mappings and calloc both come zero-filled
}

void PosixPlatform::HeapFree(void* block)
{
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->length != 0) {
        munmap(header->base, header->length);
    } else {
        std::free(header->base);
    }
}

FileHandle PosixPlatform::CreateFile(const std::string& path, FileAccess access)
{
    const int flags = access == FileAccess::Read ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
    const int fd = OpenRetrying(AT_FDCWD, path.c_str(), flags, 0644);
    return fd < 0 ? kInvalidFile : fd;
}

bool PosixPlatform::GetFileSize(FileHandle file, std::uint64_t& size)
{
    struct stat st {};
    if (fstat(static_cast<int>(file), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool PosixPlatform::ReadFile(FileHandle file, void* buffer, std::size_t size, std::size_t& bytesRead)
{
    ssize_t n;
    do {
        n = read(static_cast<int>(file), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    bytesRead = static_cast<std::size_t>(n);
    return true;
}

bool PosixPlatform::ReadFileAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t size,
                               std::size_t& bytesRead)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    ssize_t n;
    do {
        n = pread(static_cast<int>(file), buffer, size, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    bytesRead = static_cast<std::size_t>(n);
    return true;
}

bool PosixPlatform::WriteFile(FileHandle file, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(static_cast<int>(file), p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool PosixPlatform::CloseFile(FileHandle file)
{
    return close(static_cast<int>(file)) == 0;
}

bool PosixPlatform::DeleteFile(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

bool PosixPlatform::GetTempPath(std::string& path)
{
    const char* dir = std::getenv("TMPDIR");
    path = (dir && *dir) ? dir : "/tmp";
    if (path.front() != '/') {
        // The work folder's pages are shown by address, and an address
        // cannot be relative: the folder is taken from where the program
        // started, or /tmp when that is gone.
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) {
            path = "/tmp";
        } else {
            const std::string folder = cwd;
            path = (folder.back() == '/' ? folder : folder + '/') + path;
        }
    }
    if (path.back() != '/') path += '/';
    return true;
}

CreateDirectoryResult PosixPlatform::CreateDirectory(const std::string& path)
{
    // Private to the user: the work folder holds the package's files.
    if (mkdir(path.c_str(), 0700) == 0) return CreateDirectoryResult::Created;
    return errno == EEXIST ? CreateDirectoryResult::AlreadyExists : CreateDirectoryResult::Failed;
}

bool PosixPlatform::RemoveDirectory(const std::string& path)
{
    return rmdir(path.c_str()) == 0;
}

namespace {

// Deeper folders than this are left where they are: each level holds a
// descriptor open.
constexpr int kMaxFolderDepth = 64;

// Empties the folder open as dir, relative to it: a name is looked at, and
// removed, through the descriptor of the folder that holds it, and a
// subfolder is entered only through a descriptor opened without following
// a link, so nothing swapped in between is ever followed. Takes dir.
void EmptyFolderAt(int dir, int depth)
{
    DIR* listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        return;
    }
    // Names first, removal after: removing while reading may skip entries.
    std::vector<std::string> names;
    while (const dirent* e = readdir(listing)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    }
    for (const std::string& name : names) {
        if (unlinkat(dir, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
        // A folder (unlink refuses it with EISDIR, or EPERM on some systems).
        if (depth >= kMaxFolderDepth) continue;
        const int sub = OpenRetrying(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (sub < 0) continue;
        EmptyFolderAt(sub, depth + 1);
        unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    }
    closedir(listing);
}

}  // namespace

bool PosixPlatform::RemoveFolderTree(const std::string& folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos || slash + 1 == path.size()) return false;
    const std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    const int parent = OpenRetrying(AT_FDCWD, parentPath.c_str(), O_RDONLY | O_DIRECTORY);
    if (parent < 0) return false;
    const int dir = OpenRetrying(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    struct stat st {};
    // Only a folder of this user's: the temporary directory is shared.
    if (dir >= 0 && fstat(dir, &st) == 0 && st.st_uid == geteuid()) {
        EmptyFolderAt(dir, 0);
        unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    } else if (dir >= 0) {
        close(dir);
    }
    const bool gone = fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    close(parent);
    return gone;
}

bool PosixPlatform::FindFiles(const std::string& folder, std::vector<FindData>& entries)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    entries.clear();
    const int dirFd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        FindData data;
        data.name = e->d_name;
        struct stat st {};
        // Symbolic links are not followed: a link is a file to delete, never a folder to enter.
        if (fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            data.isDirectory = S_ISDIR(st.st_mode);
            data.isLink = S_ISLNK(st.st_mode);
        }
        entries.push_back(std::move(data));
    }
    closedir(dir);
    return true;
}

bool PosixPlatform::GetFileStatus(const std::string& path, FileStatus& status)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    // Linux keeps no creation time that can be set, so the last-write time
    // stands in for it: a copy whose date was set reads as fully dated.
    status.creationTime = st.st_mtim.tv_sec;
    status.lastAccessTime = st.st_atim.tv_sec;
    status.lastWriteTime = st.st_mtim.tv_sec;
    status.attributes = 0;
    if (S_ISDIR(st.st_mode)) status.attributes |= kFileAttributeDirectory;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) status.attributes |= kFileAttributeReadOnly;
    return true;
}

bool PosixPlatform::SetFileTime(const std::string& path, std::int64_t, std::int64_t lastWriteTime)
{
    // A creation time cannot be set on Linux; the last-access time stays.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(lastWriteTime), 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool PosixPlatform::SetFileAttributes(const std::string&, std::uint32_t)
{
    // No hidden mark on Linux (a leading dot would rename the file).
    return true;
}

CreateNewResult PosixPlatform::CreateNewFile(const std::string& path, FileHandle& file)
{
    // Private until ReplaceFile gives it the mode it is to have: a product
    // that replaces a private file is never readable by others on its way.
    const int fd = OpenRetrying(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd >= 0) {
        file = fd;
        return CreateNewResult::Created;
    }
    file = kInvalidFile;
    return errno == EEXIST ? CreateNewResult::AlreadyExists : CreateNewResult::Failed;
}

namespace {

// The process's umask, read without changing it (umask(2) can only swap it,
// which would race with files other threads create meanwhile).
mode_t CurrentUmask()
{
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[128];
        unsigned mask = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(status);
                return static_cast<mode_t>(mask & 0777);
            }
        }
        std::fclose(status);
    }
    return 022;
}

}  // namespace

bool PosixPlatform::ReplaceFile(const std::string& replacement, const std::string& target)
{
    // The mode is set through a descriptor of the file itself, not through
    // its name: whatever may have been put under that name since is left be.
    const int fd = OpenRetrying(AT_FDCWD, replacement.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat own {};
    struct stat old {};
    bool ready = fstat(fd, &own) == 0 && S_ISREG(own.st_mode);
    if (ready && stat(target.c_str(), &old) == 0) {
        // Only a file is replaced: a folder or a device under the name stays.
        ready = S_ISREG(old.st_mode);
        // The owner first (a change of owner clears set-id bits). Only root
        // may give a file away; anyone else keeps the file as theirs.
        if (ready && (old.st_uid != own.st_uid || old.st_gid != own.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Kept as it was: the mode below still holds.
        }
        ready = ready && fchmod(fd, old.st_mode & 07777) == 0;
    } else if (ready) {
        ready = errno == ENOENT && fchmod(fd, 0666 & ~CurrentUmask()) == 0;
    }
    close(fd);
    return ready && rename(replacement.c_str(), target.c_str()) == 0;
}
