/*
 * Asks the operating system for the running program's full path: the module file name on Windows,
 * the /proc/self/exe link elsewhere; any failure gives an empty string.
 */
#include "merge/own_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <filesystem>
#include <system_error>
#endif

std::string OwnExecutablePath()
{
#ifdef _WIN32
    std::string path(32768, '\0');  // the longest path Windows knows
    const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A count equal to the buffer size means the name was cut short, so it is refused like a
    // failure.
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    return path;
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
#endif
}
