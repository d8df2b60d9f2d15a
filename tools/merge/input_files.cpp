/*
 * Checks and reads the files given to the tool, and turns every failure into a sentence that
 * quotes the path. ReadableFileLength is the common gate: it checks type and size and tries an
 * open. ReadWholeFileBytes adds a size limit and leaves the read to ReadFileRange, which catches
 * allocation and stream exceptions. FreshTemporaryPath picks an unused name beside a target for
 * writers that rename into place.
 */
#include "merge/input_files.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>

namespace fs = std::filesystem;

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string SystemReason(const char* otherwise)
{
    // errno is taken first, before any later call can change it; callers zero it right before the
    // call it should explain.
    const int error = errno;
    return error != 0 ? std::string(std::strerror(error)) : std::string(otherwise);
}

std::string ReadableFileLength(const std::string& path, std::uint64_t& length)
{
    std::error_code error;
    const fs::file_status status = fs::status(fs::path(path), error);
    // Not-found is tested first so a missing file gets its own message rather than the system's
    // text.
    if (status.type() == fs::file_type::not_found) return "cannot read " + Quoted(path) + ": no such file";
    if (error) return "cannot read " + Quoted(path) + ": " + error.message();
    if (status.type() == fs::file_type::directory) return "cannot read " + Quoted(path) + ": it is a folder";
    // Devices and pipes have no length to lay out, and reading one may never end.
    if (status.type() != fs::file_type::regular) {
        return "cannot read " + Quoted(path) + ": it is not a regular file";
    }
    const std::uintmax_t size = fs::file_size(fs::path(path), error);
    if (error) return "cannot read " + Quoted(path) + ": " + error.message();
    // Zeroed so SystemReason reports only a failure of the open below.
    errno = 0;
    // A trial open shows the file can be read, which its status alone does not.
    std::ifstream probe(path, std::ios::binary);
    if (!probe.is_open()) return "cannot read " + Quoted(path) + ": " + SystemReason("it cannot be opened for reading");
    length = size;
    return {};
}

std::string ReadWholeFileBytes(const std::string& path, std::uint64_t limit, std::vector<unsigned char>& bytes)
{
    std::uint64_t length = 0;
    if (std::string fault = ReadableFileLength(path, length); !fault.empty()) return fault;
    if (length > limit) {
        return "cannot read " + Quoted(path) + ": it is " + std::to_string(length) + " bytes long, more than " +
               std::to_string(limit);
    }
    // length is within limit here, so the whole file is read as one range from offset 0.
    return ReadFileRange(path, 0, static_cast<std::size_t>(length), bytes);
}

std::string ReadFileRange(const std::string& path, std::uint64_t offset, std::size_t size,
                          std::vector<unsigned char>& bytes)
{
    try {
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        if (!in.is_open()) {
            return "cannot read " + Quoted(path) + ": " + SystemReason("it cannot be opened for reading");
        }
        // The vector is sized before reading; a size too large to allocate throws bad_alloc, which
        // becomes a message below.
        bytes.assign(size, 0);
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
        // Any short read is a fault: asking for 50 bytes at offset 100 of a 120-byte file reports
        // "ended or failed before byte 150".
        if (static_cast<std::size_t>(in.gcount()) != size) {
            return "cannot read " + Quoted(path) + ": it ended or failed before byte " +
                   std::to_string(offset + size);
        }
        return {};
    } catch (const std::bad_alloc&) {
        return "cannot read " + Quoted(path) + ": not enough memory for " + std::to_string(size) + " bytes";
    } catch (const std::exception& e) {
        return "cannot read " + Quoted(path) + ": " + e.what();
    }
}

std::string FreshTemporaryPath(const std::string& target, const std::string& kind)
{
    std::random_device device;
    // The clock is mixed into the seed so that two calls in a row still start from different
    // states when random_device repeats.
    std::mt19937_64 random(device() ^ static_cast<std::uint64_t>(
                                          std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The number is 0 to 99999999 and is not zero-padded.
        const std::string candidate = target + kind + std::to_string(random() % 100000000) + ".tmp";
        std::error_code error;
        // symlink_status counts even a dangling link as used; after 100 names that are all taken,
        // the empty result tells the caller to give up.
        if (fs::symlink_status(fs::path(candidate), error).type() == fs::file_type::not_found) return candidate;
    }
    return {};
}
