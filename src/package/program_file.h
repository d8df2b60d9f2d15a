// Finding and reading the program's own file (stub and payload together), and
// the formatted error message its readers and writers show.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "package/heap_buffer.h"

// The whole of a file in one zero-padded buffer (4 zero bytes follow the
// contents). Owns the buffer and frees it on every path.
class FileImage {
public:
    FileImage() = default;
    FileImage(HeapBuffer buffer, std::uint64_t size) : buffer_(std::move(buffer)), size_(size) {}

    explicit operator bool() const { return static_cast<bool>(buffer_); }
    const unsigned char* data() const { return buffer_.data(); }
    std::uint64_t size() const { return size_; }

private:
    HeapBuffer buffer_;
    std::uint64_t size_ = 0;
};

// Reads a whole file; on any failure shows "Unable to read file: %s" and
// returns an empty image.
FileImage ReadWholeFile(const std::string& path);

// The running program's folder ending in a separator (lower-cased on Windows),
// or empty after a message when it cannot be determined.
std::string GetProgramFolder();
// The program file: on Windows the program folder, the module's file name
// without its extension, and ".exe"; on Linux the running executable itself.
std::string ProgramFilePath();
