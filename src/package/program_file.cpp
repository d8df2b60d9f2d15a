#include "package/program_file.h"

#include <limits>

#include "package/directory.h"
#include "package/embedded_blocks.h"
#include "platform/platform.h"
#include "res/message_texts.h"

namespace {

FileImage ReadWholeFileOrEmpty(const std::string& path)
{
    File file = File::Open(path, FileAccess::Read);
    if (!file.IsOpen()) return {};

    std::uint64_t length = 0;
    if (!Sys().GetFileSize(file.Get(), length)) return {};
    if (length > std::numeric_limits<std::size_t>::max() - 4) return {};  // cannot be held in memory

    // The program file cannot be written while it runs, so its pages stay
    // as they are for as long as the view lives.
    if (const void* view = Sys().MapViewOfFile(file.Get(), length)) return FileImage(std::move(file), view, length);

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
    return FileImage(std::move(file), std::move(buffer), length);
}

}  // namespace

FileImage ReadWholeFile(const std::string& path, const StopMessage& stop)
{
    FileImage image = ReadWholeFileOrEmpty(path);
    if (!image) stop(FormattedText(kMsgUnableToReadFile, path));
    return image;
}

std::string PackageFault(const FileImage& image)
{
    return PackageCheck(image).Fault();
}

PackageCheck::PackageCheck(const FileImage& image) : directoryFault_(ValidateDirectory(DirectoryBlock(), image.size()))
{
    if (!directoryFault_.empty()) return;  // the seal's entries cannot be trusted to lie in the file
    // A sealed image is read whole for the check: its pages come in at once
    // rather than one fault at a time.
    seal_.emplace(DirectoryBlock(), image.data(), image.size(), [&image] { image.Prefetch(); });
}

std::string PackageCheck::Fault()
{
    if (!directoryFault_.empty()) return directoryFault_;
    return payload_digest::FaultText(seal_->Result(), DirectoryBlock());
}

bool WriteImageBytes(const FileImage& image, std::uint64_t offset, std::size_t size, FileHandle target)
{
    std::size_t copied = size ? Sys().CopyFileRange(image.Source(), offset, target, size) : 0;
    if (copied > size) copied = size;
    if (size > 0 && copied == size) return true;
    return Sys().WriteFile(target, image.data() + offset + copied, size - copied);
}

std::string GetProgramFolder(const StopMessage& stop)
{
    const ProgramFileLocation where = Sys().LocateProgramFile(Sys().GetModuleFileName());
    if (where.folder.empty()) {
        stop(FormattedText(kMsgNoProgramFolder, where.folderFrom));
        return {};
    }
    return where.folder;
}

std::string ProgramFilePath(const StopMessage& stop)
{
    const std::string folder = GetProgramFolder(stop);
    return folder + Sys().LocateProgramFile(Sys().GetModuleFileName()).fileName;
}
