#include "package/write_whole_file.h"

#include "package/program_file.h"
#include "platform/platform.h"

namespace {

// Creates the file (or truncates it), unshared, lets write fill it through
// its handle and closes it.
template <class Write>
bool CreateAndFill(const std::string& path, Write write)
{
    File file = File::Open(path, FileAccess::Write);
    if (!file.IsOpen()) return false;
    const bool written = write(file.Get());
    // A failed close may mean unflushed data, so it counts.
    const bool closed = file.Close();
    return written && closed;
}

}  // namespace

bool CreateAndWriteFile(const std::string& path, const void* data, std::size_t size)
{
    return CreateAndFill(path, [&](FileHandle file) { return Sys().WriteFile(file, data, size); });
}

bool CreateAndCopyFile(const std::string& path, const FileImage& image, std::uint64_t offset, std::size_t size)
{
    return CreateAndFill(path, [&](FileHandle file) { return WriteImageBytes(image, offset, size, file); });
}
