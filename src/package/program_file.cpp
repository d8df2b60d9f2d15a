#include "package/program_file.h"

#include <limits>

#include "app/user_messages.h"
#include "platform/platform.h"
#include "res/message_texts.h"

namespace {

FileImage ReadWholeFileOrEmpty(const std::string& path)
{
    const File file = File::Open(path, FileAccess::Read);
    if (!file.IsOpen()) return {};

    std::uint64_t length = 0;
    if (!Sys().GetFileSize(file.Get(), length)) return {};
    if (length > std::numeric_limits<std::size_t>::max() - 4) return {};  // cannot be held in memory

    HeapBuffer buffer(static_cast<std::size_t>(length) + 4);
    if (!buffer) return {};

    std::size_t total = 0;
    while (total < length) {
        std::size_t got = 0;
        if (!Sys().ReadFile(file.Get(), buffer.data() + total, static_cast<std::size_t>(length) - total, got)) {
            return {};
        }
        if (got == 0) break;  // a short file: the rest stays zero
        total += got;
    }
    return FileImage(std::move(buffer), length);
}

}  // namespace

FileImage ReadWholeFile(const std::string& path)
{
    FileImage image = ReadWholeFileOrEmpty(path);
    if (!image) ShowErrorFormatted(kMsgUnableToReadFile, path);
    return image;
}

std::string GetProgramFolder()
{
    const ProgramFileLocation where = Sys().LocateProgramFile(Sys().GetModuleFileName());
    if (where.folder.empty()) {
        ShowErrorFormatted(kMsgNoProgramFolder, where.folderFrom);
        return {};
    }
    return where.folder;
}

std::string ProgramFilePath()
{
    const std::string folder = GetProgramFolder();
    return folder + Sys().LocateProgramFile(Sys().GetModuleFileName()).fileName;
}
