// Module path, text, memory, files and folders on Windows.
#include "platform/win32/windows_api.h"

#include "platform/module_path.h"
#include "platform/win32/win32_platform.h"

std::string Win32Platform::GetModuleFileName()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);  // truncated: try a larger buffer
    }
}

std::string Win32Platform::CharLower(const std::string& text)
{
    // CharLowerBuffA lower-cases in place in the ANSI code page, so the
    // length never changes.
    std::string lower = text;
    if (!lower.empty()) CharLowerBuffA(lower.data(), static_cast<DWORD>(lower.size()));
    return lower;
}

std::string Win32Platform::CharUpper(const std::string& text)
{
    std::string upper = text;
    if (!upper.empty()) CharUpperBuffA(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}

ProgramFileLocation Win32Platform::LocateProgramFile(const std::string& modulePath)
{
    ProgramFileLocation where;
    where.folderFrom = HelpFilePathOf(modulePath);
    where.folder = FolderOf(where.folderFrom);
    if (!where.folder.empty()) where.folder = CharLower(where.folder);
    where.fileName = ModuleNameWithoutExtension(modulePath) + ".exe";
    return where;
}

void* Win32Platform::HeapAlloc(std::size_t size)
{
    return ::HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 1);
}

void Win32Platform::HeapFree(void* block)
{
    ::HeapFree(GetProcessHeap(), 0, block);
}

FileHandle Win32Platform::CreateFile(const std::string& path, FileAccess access)
{
    HANDLE h = INVALID_HANDLE_VALUE;
    switch (access) {
    case FileAccess::Read:
        h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        break;
    case FileAccess::Write:
        // No sharing: while the handle is open, no other process opens the file.
        h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        break;
    }
    return h == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<FileHandle>(h);
}

FileHandle Win32Platform::AcquireFolderLock(const std::string& lockPath, LockAcquire how)
{
    // No sharing: while the handle is open, no other process opens the file,
    // and the folder that holds it can be neither renamed nor removed.
    const HANDLE h = how == LockAcquire::CreateNew
                         ? CreateFileA(lockPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr)
                         : CreateFileA(lockPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return h == INVALID_HANDLE_VALUE ? kInvalidFile : reinterpret_cast<FileHandle>(h);
}

bool Win32Platform::GetFileSize(FileHandle file, std::uint64_t& size)
{
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file), &length)) return false;
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

bool Win32Platform::ReadFile(FileHandle file, void* buffer, std::size_t size, std::size_t& bytesRead)
{
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file), buffer, chunk, &got, nullptr)) return false;
    bytesRead = got;
    return true;
}

bool Win32Platform::ReadFileAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t size,
                               std::size_t& bytesRead)
{
    // On a handle opened for synchronous reads the position in OVERLAPPED is
    // where the read starts; it returns once done.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file), buffer, chunk, &got, &at)) {
        if (GetLastError() != ERROR_HANDLE_EOF) return false;
        got = 0;
    }
    bytesRead = got;
    return true;
}

bool Win32Platform::WriteFile(FileHandle file, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(reinterpret_cast<HANDLE>(file), p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

bool Win32Platform::CloseFile(FileHandle file)
{
    return ::CloseHandle(reinterpret_cast<HANDLE>(file)) != 0;
}

bool Win32Platform::DeleteFile(const std::string& path)
{
    return DeleteFileA(path.c_str()) != 0;
}

namespace {

// The path in the ANSI code page, which every A call of the program takes;
// false when it cannot be said there (a character turns into '?' or into a
// look-alike, and the path would name another folder or none).
bool AnsiOf(const std::wstring& wide, std::string& ansi)
{
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    std::string converted(static_cast<std::size_t>(n), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, wide.data(), size, converted.data(), n, nullptr, nullptr) != n) return false;
    // Whatever the code page, the way back shows whether anything was lost.
    const int back = MultiByteToWideChar(CP_ACP, 0, converted.data(), n, nullptr, 0);
    std::wstring again(static_cast<std::size_t>(back > 0 ? back : 0), L'\0');
    if (back <= 0 || MultiByteToWideChar(CP_ACP, 0, converted.data(), n, again.data(), back) != back ||
        again != wide) {
        return false;
    }
    ansi = std::move(converted);
    return true;
}

}  // namespace

bool Win32Platform::GetTempPath(std::string& path)
{
    char buffer[264];
    const DWORD n = GetTempPathA(sizeof buffer, buffer);
    // A path that does not fit is reported by its needed length: as good as none.
    if (n == 0 || n >= sizeof buffer) return false;
    path.assign(buffer, n);

    // A folder whose name the ANSI code page cannot express (a user name in
    // another script) comes back above with '?' in it. Its short form is
    // plain ASCII where the volume keeps short names; where it does not, the
    // path stays as it was.
    wchar_t wide[264];
    const DWORD w = GetTempPathW(264, wide);
    if (w == 0 || w >= 264) return true;
    const std::wstring longPath(wide, w);
    std::string ansi;
    if (AnsiOf(longPath, ansi)) return true;
    wchar_t shortPath[264];
    const DWORD s = GetShortPathNameW(longPath.c_str(), shortPath, 264);
    if (s == 0 || s >= 264 || !AnsiOf(std::wstring(shortPath, s), ansi)) return true;
    if (ansi.back() != '\\') ansi += '\\';
    path = ansi;
    return true;
}

CreateDirectoryResult Win32Platform::CreateDirectory(const std::string& path)
{
    if (CreateDirectoryA(path.c_str(), nullptr)) return CreateDirectoryResult::Created;
    return GetLastError() == ERROR_ALREADY_EXISTS ? CreateDirectoryResult::AlreadyExists
                                                  : CreateDirectoryResult::Failed;
}

bool Win32Platform::RemoveDirectory(const std::string& path)
{
    return RemoveDirectoryA(path.c_str()) != 0;
}

namespace {

// Deeper folders than this are left where they are.
constexpr int kMaxFolderDepth = 64;

void EmptyFolder(const std::string& folder, int depth)
{
    WIN32_FIND_DATAA data{};
    const HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + name;
        const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The link itself, never what it points at: a file link deletes
            // as a file, a folder link (a junction) is removed as a folder.
            if (!DeleteFileA(path.c_str())) RemoveDirectoryA(path.c_str());
        } else if (directory) {
            if (depth < kMaxFolderDepth) {
                EmptyFolder(path + '\\', depth + 1);
                RemoveDirectoryA(path.c_str());
            }
        } else if (!DeleteFileA(path.c_str())) {
            // A read-only file deletes once it is writable.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
}

}  // namespace

bool Win32Platform::RemoveFolderTree(const std::string& folder)
{
    std::string path = folder;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    if (path.empty()) return false;
    // Claimed first under a private name: Windows refuses to rename a folder
    // while a file in it is in use (a running program, an open document), so
    // a folder that something still uses is left whole, not half emptied.
    const std::string claimed = path + ".removing" + std::to_string(GetCurrentProcessId());
    if (!MoveFileExA(path.c_str(), claimed.c_str(), 0)) return false;
    EmptyFolder(claimed + '\\', 0);
    if (RemoveDirectoryA(claimed.c_str())) return true;
    // Something in it could not go: it goes back under its own name, so
    // that a later run finds it again.
    MoveFileExA(claimed.c_str(), path.c_str(), 0);
    return false;
}

bool Win32Platform::FindFiles(const std::string& folder, std::vector<FindData>& entries)
{
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\') pattern += '\\';
    pattern += "*.*";
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    entries.clear();
    do {
        entries.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return true;
}

namespace {

// FILETIME counts 100-nanosecond steps from 1601; the platform counts seconds from 1970.
constexpr std::int64_t kFileTimeTo1970 = 11644473600LL;

std::int64_t SecondsOf(const FILETIME& time)
{
    const std::uint64_t ticks = (std::uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000) - kFileTimeTo1970;
}

// False for a time a FILETIME cannot hold (before 1601, or past its 63 bits).
bool FileTimeOf(std::int64_t seconds, FILETIME& time)
{
    constexpr std::int64_t kLastSecond = 0x7FFFFFFFFFFFFFFFLL / 10000000 - kFileTimeTo1970;
    if (seconds < -kFileTimeTo1970 || seconds > kLastSecond) return false;
    const std::uint64_t ticks = std::uint64_t(seconds + kFileTimeTo1970) * 10000000;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return true;
}

}  // namespace

bool Win32Platform::GetFileStatus(const std::string& path, FileStatus& status)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    status.creationTime = SecondsOf(data.ftCreationTime);
    status.lastAccessTime = SecondsOf(data.ftLastAccessTime);
    status.lastWriteTime = SecondsOf(data.ftLastWriteTime);
    status.attributes = data.dwFileAttributes;
    return true;
}

bool Win32Platform::SetFileTime(const std::string& path, std::int64_t creationTime, std::int64_t lastWriteTime)
{
    FILETIME creation;
    FILETIME lastWrite;
    if (!FileTimeOf(creationTime, creation) || !FileTimeOf(lastWriteTime, lastWrite)) return false;
    // Only the right to change attributes and times, shared with everyone:
    // the file may well be open elsewhere.
    const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // A null last-access time leaves it as it was.
    const bool set = ::SetFileTime(file, &creation, nullptr, &lastWrite) != 0;
    ::CloseHandle(file);
    return set;
}

bool Win32Platform::SetFileAttributes(const std::string& path, std::uint32_t attributes)
{
    return SetFileAttributesA(path.c_str(), attributes) != 0;
}

CreateNewResult Win32Platform::CreateNewFile(const std::string& path, FileHandle& file)
{
    // CREATE_NEW fails on any name that is taken, a link's included, so
    // nothing planted under the name is ever written through.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        file = reinterpret_cast<FileHandle>(h);
        return CreateNewResult::Created;
    }
    file = kInvalidFile;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateNewResult::AlreadyExists
                                                                      : CreateNewResult::Failed;
}

bool Win32Platform::ReplaceFile(const std::string& replacement, const std::string& target)
{
    // A name nothing has: moved there, and only while nothing has it.
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return MoveFileExA(replacement.c_str(), target.c_str(), 0) != 0;
    // Only a file is replaced (Wine's ReplaceFileA would put one in an empty folder's place).
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;

    // ReplaceFileA keeps what the user set on the old file (attributes,
    // security, creation time) and fails while the file is in use or marked
    // read-only.
    bool replaced = ReplaceFileA(target.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr) != 0;
    // The one failure after which the old file is gone and the new one still
    // lies under its temporary name: it takes the place it was meant for.
    if (!replaced && GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
        GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
        replaced = MoveFileExA(replacement.c_str(), target.c_str(), 0) != 0;
    }
    if (!replaced) return false;

    // Wine's ReplaceFileA only renames, and the hidden mark goes with the old
    // file: the attributes are put back wherever they did not come through.
    constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD now = GetFileAttributesA(target.c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & kKept) != (attributes & kKept)) {
        SetFileAttributesA(target.c_str(), (now & ~kKept) | (attributes & kKept));
    }
    return true;
}
