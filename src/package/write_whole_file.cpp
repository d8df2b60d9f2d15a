#include "package/write_whole_file.h"

#include "package/program_file.h"
#include "platform/platform.h"

bool CreateAndWriteFile(const std::string& path, const void* data, std::size_t size)
{
    const FileHandle file = Sys().CreateFile(path, FileAccess::Write);
    if (file == kInvalidFile) return false;
    const bool written = Sys().WriteFile(file, data, size);
    // Closed on every path; a failed close may mean unflushed data, so it counts.
    const bool closed = Sys().CloseFile(file);
    return written && closed;
}

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size)
{
    if (CreateAndWriteFile(path, data, size)) return true;
    ShowErrorFormatted("Failed to write file %s", path);
    return false;
}
