#include "package/write_whole_file.h"

#include "app/user_messages.h"
#include "package/program_file.h"
#include "platform/platform.h"
#include "res/message_texts.h"

bool CreateAndWriteFile(const std::string& path, const void* data, std::size_t size)
{
    File file = File::Open(path, FileAccess::Write);
    if (!file.IsOpen()) return false;
    const bool written = Sys().WriteFile(file.Get(), data, size);
    // A failed close may mean unflushed data, so it counts.
    const bool closed = file.Close();
    return written && closed;
}

bool CreateAndCopyFile(const std::string& path, const FileImage& image, std::uint64_t offset, std::size_t size)
{
    File file = File::Open(path, FileAccess::Write);
    if (!file.IsOpen()) return false;
    const bool written = WriteImageBytes(image, offset, size, file.Get());
    const bool closed = file.Close();
    return written && closed;
}

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size)
{
    if (CreateAndWriteFile(path, data, size)) return true;
    ShowErrorFormatted(kMsgFailedToWriteFile, path);
    return false;
}
