// Read-only views of files on Windows. Copies inside the system are left to
// the caller's WriteFile from the view.
#include "platform/win32/windows_api.h"

#include <cstdint>

#include "platform/win32/win32_platform.h"

const void* Win32Platform::MapViewOfFile(FileHandle file, std::uint64_t size)
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::uint64_t page = system.dwPageSize ? system.dwPageSize : 4096;
    // The bytes after the file's end up to the end of its last page read as
    // zero. A view's neighbour in the address space cannot be chosen at page
    // granularity, so a file with fewer than four such bytes (or none at all)
    // is not mapped: the caller reads it.
    const std::uint64_t spare = (page - size % page) % page;
    if (size == 0 || spare < 4 || size > SIZE_MAX) return nullptr;
    HANDLE mapping = CreateFileMappingA(reinterpret_cast<HANDLE>(file), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return nullptr;
    const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    ::CloseHandle(mapping);  // the view keeps the mapping object alive
    return view;
}

void Win32Platform::UnmapViewOfFile(const void* view, std::uint64_t)
{
    if (view) ::UnmapViewOfFile(view);
}

std::size_t Win32Platform::CopyFileRange(FileHandle, std::uint64_t, FileHandle, std::size_t)
{
    return 0;
}
