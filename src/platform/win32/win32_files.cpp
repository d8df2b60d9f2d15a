// Module path, text, memory, files and folders on Windows.
#include "platform/win32/windows_api.h"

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
    HANDLE h = access == FileAccess::Read
                   ? CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                   : CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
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

bool Win32Platform::GetTempPath(std::string& path)
{
    char buffer[264];
    const DWORD n = GetTempPathA(sizeof buffer, buffer);
    // A path that does not fit is reported by its needed length: as good as none.
    if (n == 0 || n >= sizeof buffer) return false;
    path.assign(buffer, n);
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
        entries.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return true;
}
