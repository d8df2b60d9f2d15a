/*
 * Opens the program file, reads ranges of it through a single heap window, and works out the
 * program's folder and path through the platform. ReadRange takes the window on its first call and
 * hands it to the callback one chunk at a time, after ReadBytes refills it. ReadBytes repeats
 * positioned reads until the request is filled.
 */
#include "package/program_file.h"

#include "platform/platform.h"
#include "res/message_texts.h"

PackageFile OpenPackageFile(const std::string& path, const StopMessage& stop)
{
    File file = File::Open(path, FileAccess::Read);
    std::uint64_t length = 0;
    if (!file.IsOpen() || !Sys().GetFileSize(file.Get(), length)) {
        stop(FormattedText(kMsgUnableToReadFile, path));
        return {};
    }
    return PackageFile(std::move(file), length);
}

bool PackageFile::ReadRange(std::uint64_t offset, std::uint64_t size,
                            const std::function<bool(const unsigned char*, std::size_t)>& use, bool& readFailed) const
{
    // Set up front so that each early return, on a missing window or a failed read, reports a read
    // failure.
    readFailed = true;
    if (size == 0) {
        readFailed = false;
        return true;
    }
    if (!window_) window_ = HeapBuffer(kWindowSize);
    if (!window_) return false;  // no memory for it: as unreadable as a failed read
    while (size > 0) {
        // A 2.5 MiB range goes as 1 MiB, 1 MiB and 0.5 MiB; the cast happens only when size is
        // below kWindowSize.
        const std::size_t want = size < kWindowSize ? static_cast<std::size_t>(size) : kWindowSize;
        if (!ReadBytes(offset, want, window_.data())) return false;
        if (!use(window_.data(), want)) {
            readFailed = false;
            return false;
        }
        offset += want;
        size -= want;
    }
    readFailed = false;
    return true;
}

bool PackageFile::ReadBytes(std::uint64_t offset, std::size_t size, unsigned char* out) const
{
    std::size_t total = 0;
    while (total < size) {
        std::size_t got = 0;
        // Short reads are allowed; each one continues where the last stopped.
        if (!Sys().ReadFileAt(file_.Get(), offset + total, out + total, size - total, got)) return false;
        if (got == 0) return false;  // the file ended before the bytes its directory promised
        total += got;
    }
    return true;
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
    // The file name comes from a second LocateProgramFile call. When the folder is empty, the path
    // is the bare file name.
    return folder + Sys().LocateProgramFile(Sys().GetModuleFileName()).fileName;
}
