// Finding and reading the program's own file (stub and payload together).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "package/heap_buffer.h"
#include "package/message_sink.h"
#include "platform/platform.h"

// The program file open for reading, read a bounded window at a time: only
// the blocks, the table and the entries being copied pass through memory,
// and never more than one window of them, so a package of any size the
// format allows (4 GiB) opens in a 32-bit process, and no page of it stays
// behind once it has been used.
//
// Reads are plain reads, not a mapping: a read error (a stick pulled out, a
// share that drops, a bad sector) comes back as a failed call rather than as
// a signal or an in-page exception at some later touch of memory.
class PackageFile {
public:
    // A window's size: enough to make each read worthwhile, small enough to
    // stay in the processor's cache between reading, hashing and writing.
    static constexpr std::size_t kWindowSize = 1 << 20;

    PackageFile() = default;
    PackageFile(File file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    explicit operator bool() const { return file_.IsOpen(); }
    std::uint64_t size() const { return size_; }
    FileHandle Source() const { return file_.Get(); }

    // Hands [offset, offset + size) to use a window at a time, in order; use
    // returns false to stop. False when a read fails or the file ends first
    // (readFailed set), or use stopped (readFailed clear).
    bool ReadRange(std::uint64_t offset, std::uint64_t size,
                   const std::function<bool(const unsigned char* bytes, std::size_t n)>& use, bool& readFailed) const;
    // size bytes from offset into out; false when they cannot all be read.
    bool ReadBytes(std::uint64_t offset, std::size_t size, unsigned char* out) const;

private:
    File file_;
    std::uint64_t size_ = 0;
    mutable HeapBuffer window_;  // taken at the first read, reused by every later one
};

// Opens the program file for reading; on any failure shows "Unable to read
// file: %s" and returns a closed one.
PackageFile OpenPackageFile(const std::string& path, const StopMessage& stop);

// The running program's folder ending in a separator (lower-cased on Windows),
// or empty after a message when it cannot be determined.
std::string GetProgramFolder(const StopMessage& stop);
// The program file: on Windows the program folder, the module's file name
// without its extension, and ".exe"; on Linux the running executable itself.
std::string ProgramFilePath(const StopMessage& stop);
