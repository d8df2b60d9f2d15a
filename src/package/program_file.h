// Finding and reading the program's own file (stub and payload together), and
// the formatted error message its readers and writers show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "package/heap_buffer.h"
#include "package/message_sink.h"
#include "package/payload_digest.h"
#include "platform/platform.h"

// The whole of a file, followed by 4 zero bytes: a read-only view of the
// file's own pages where the system can map it, else a buffer it was read
// into. Keeps the file open (copies are made from it) and gives back the view
// or the buffer on every path.
class FileImage {
public:
    FileImage() = default;
    FileImage(File file, HeapBuffer buffer, std::uint64_t size)
        : file_(std::move(file)), buffer_(std::move(buffer)), size_(size)
    {
    }
    FileImage(File file, const void* view, std::uint64_t size)
        : file_(std::move(file)), view_(static_cast<const unsigned char*>(view)), size_(size)
    {
    }
    FileImage(FileImage&& other) noexcept
        : file_(std::move(other.file_)), buffer_(std::move(other.buffer_)),
          view_(std::exchange(other.view_, nullptr)), size_(std::exchange(other.size_, 0))
    {
    }
    FileImage& operator=(FileImage&& other) noexcept
    {
        if (this != &other) {
            Unmap();
            file_ = std::move(other.file_);
            buffer_ = std::move(other.buffer_);
            view_ = std::exchange(other.view_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
    ~FileImage() { Unmap(); }

    explicit operator bool() const { return data() != nullptr; }
    // The file's bytes, then the zeros: a plain byte view either way.
    const unsigned char* data() const { return view_ ? view_ : buffer_.data(); }
    std::uint64_t size() const { return size_; }
    bool IsMapped() const { return view_ != nullptr; }
    // Asks for a mapped image's pages to be read in at once before all of it
    // is read (nothing to do for an image already in memory).
    void Prefetch() const
    {
        if (view_) Sys().PrefetchView(view_, size_);
    }
    // The file the image was taken from, still open for reading.
    FileHandle Source() const { return file_.Get(); }

private:
    void Unmap()
    {
        if (view_) Sys().UnmapViewOfFile(std::exchange(view_, nullptr), size_);
    }

    File file_;
    HeapBuffer buffer_;
    const unsigned char* view_ = nullptr;
    std::uint64_t size_ = 0;
};

// Reads a whole file (maps it, or reads it where it cannot be mapped); on any
// failure shows "Unable to read file: %s" and returns an empty image.
FileImage ReadWholeFile(const std::string& path, const StopMessage& stop);

// What is wrong with the package this program carries, checked against its
// program file's image: the directory (counts, entries within the file, names)
// and, for a package its builder sealed, the payload digest. Empty when
// nothing is. Shown after "Damaged package: ".
std::string PackageFault(const FileImage& image);

// The same check in two halves, for a caller with work to do meanwhile: the
// directory at once, a sealed payload's digest on a helper thread until
// Fault() asks for it. Lives no longer than the image.
class PackageCheck {
public:
    explicit PackageCheck(const FileImage& image);

    const std::string& DirectoryFault() const { return directoryFault_; }
    // The directory's fault, else the seal's (waiting for its check).
    std::string Fault();

private:
    std::string directoryFault_;
    std::optional<payload_digest::BackgroundCheck> seal_;
};

// Writes size bytes of the image from offset to the current position of an
// open file: copied from file to file inside the system where it can, the
// rest written from the image. False when the bytes could not all be written.
bool WriteImageBytes(const FileImage& image, std::uint64_t offset, std::size_t size, FileHandle target);

// The running program's folder ending in a separator (lower-cased on Windows),
// or empty after a message when it cannot be determined.
std::string GetProgramFolder(const StopMessage& stop);
// The program file: on Windows the program folder, the module's file name
// without its extension, and ".exe"; on Linux the running executable itself.
std::string ProgramFilePath(const StopMessage& stop);
