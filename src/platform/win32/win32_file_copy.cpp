// Copies between files inside the system: none on Windows, the caller
// writes every byte.
#include <cstdint>

#include "platform/win32/win32_platform.h"

std::size_t Win32Platform::CopyFileRange(FileHandle, std::uint64_t, FileHandle, std::size_t)
{
    return 0;
}
