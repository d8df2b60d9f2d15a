#include "package/program_file.h"

#include <limits>

#include "app/user_messages.h"
#include "package/paths.h"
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

std::string HelpFilePathOf(const std::string& modulePath)
{
    const auto dot = modulePath.rfind('.');
    return (dot == std::string::npos ? modulePath : modulePath.substr(0, dot)) + ".HLP";
}

std::string ModuleNameWithoutExtension(const std::string& modulePath)
{
    std::string rest = modulePath.substr(0, modulePath.rfind('.'));
    const auto sep = rest.find_last_of("\\/:");
    return sep == std::string::npos ? rest : rest.substr(sep + 1);
}

std::string GetProgramFolder()
{
    const std::string module = Sys().GetModuleFileName();
#ifdef _WIN32
    // The framework's help-file path; only its folder part matters.
    const std::string shown = HelpFilePathOf(module);
    std::string folder = FolderOf(shown);
#else
    // Case kept: a case-sensitive file system must not see a lower-cased path.
    const std::string& shown = module;
    std::string folder = FolderOf(shown);
#endif
    if (folder.empty()) {
        ShowErrorFormatted(kMsgNoProgramFolder, shown);
        return {};
    }
#ifdef _WIN32
    folder = Sys().CharLower(folder);
#endif
    return folder;
}

std::string ProgramFilePath()
{
#ifdef _WIN32
    return GetProgramFolder() + ModuleNameWithoutExtension(Sys().GetModuleFileName()) + ".exe";
#else
    const std::string folder = GetProgramFolder();
    return folder + FileNameOf(Sys().GetModuleFileName());
#endif
}
