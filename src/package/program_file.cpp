#include "package/program_file.h"

#include <limits>

#include "framework/application.h"
#include "platform/platform.h"

void ShowErrorFormatted(const std::string& format, const std::string& argument)
{
    std::string text = format;
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    AfxMessageBox(text, MbOk | MbIconStop);
}

namespace {

// Closes a file handle on every path out.
class OpenFile {
public:
    explicit OpenFile(FileHandle h) : h_(h) {}
    ~OpenFile() { if (h_ != kInvalidFile) Sys().CloseFile(h_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    FileHandle get() const { return h_; }

private:
    FileHandle h_;
};

FileImage ReadWholeFileOrEmpty(const std::string& path)
{
    OpenFile file(Sys().CreateFile(path, FileAccess::Read));
    if (file.get() == kInvalidFile) return {};

    std::uint64_t length = 0;
    if (!Sys().GetFileSize(file.get(), length)) return {};
    if (length > std::numeric_limits<std::size_t>::max() - 4) return {};  // cannot be held in memory

    HeapBuffer buffer(static_cast<std::size_t>(length) + 4);
    if (!buffer) return {};

    std::size_t total = 0;
    while (total < length) {
        std::size_t got = 0;
        if (!Sys().ReadFile(file.get(), buffer.data() + total, static_cast<std::size_t>(length) - total, got)) {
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
    if (!image) ShowErrorFormatted("Unable to read file: %s", path);
    return image;
}

std::string GetProgramFolder()
{
    const ProgramFileLocation where = Sys().LocateProgramFile(Sys().GetModuleFileName());
    if (where.folder.empty()) {
        ShowErrorFormatted("Windows Error - cannot determine Vudurod Oderuzar file path \n\nHelp path is: %s",
                           where.folderFrom);
        return {};
    }
    return where.folder;
}

std::string ProgramFilePath()
{
    const std::string folder = GetProgramFolder();
    return folder + Sys().LocateProgramFile(Sys().GetModuleFileName()).fileName;
}
