#include "package/write_whole_file.h"

#include <cstring>

#include "package/program_file.h"
#include "platform/platform.h"

namespace {

// A copy inside the system pays off only from a block boundary, where a file
// system can share or clone whole blocks; from anywhere else the kernel copies
// page by page and is slower than reading and writing (measured: a 256 MiB
// entry at an unaligned offset 133-141 ms against 96-105 ms).
constexpr std::uint64_t kCopyInsideAlignment = 4096;

// Creates the file (or truncates it), unshared, lets write fill it through
// its handle and closes it.
template <class Write>
bool CreateAndFill(const std::string& path, Write write)
{
    File file = File::Open(path, FileAccess::Write);
    if (!file.IsOpen()) return false;
    const bool written = write(file.Get());
    // A failed close may mean unflushed data, so it counts.
    const bool closed = file.Close();
    return written && closed;
}

// Hands the entry's bytes to use a window at a time, hashing them on the way
// when there is a digest to meet.
template <class Use>
CopyResult PassEntryBytes(const PackageFile& file, std::uint64_t offset, std::uint64_t size,
                          const payload_digest::Digest* expected, Use use)
{
    payload_digest::EntryHasher hasher;
    bool readFailed = false;
    const auto pass = [&](const unsigned char* bytes, std::size_t n) {
        if (expected) hasher.Update(bytes, n);
        return use(bytes, n);
    };
    if (!file.ReadRange(offset, size, pass, readFailed)) {
        return readFailed ? CopyResult::ReadFailed : CopyResult::WriteFailed;
    }
    if (expected && hasher.Finish() != *expected) return CopyResult::Damaged;
    return CopyResult::Copied;
}

}  // namespace

bool CreateAndWriteFile(const std::string& path, const void* data, std::size_t size)
{
    return CreateAndFill(path, [&](FileHandle file) { return Sys().WriteFile(file, data, size); });
}

CopyResult CopyEntryBytes(const PackageFile& file, const ProductEntry& entry, const payload_digest::Digest* expected,
                          FileHandle target)
{
    std::uint64_t copied = 0;
    if (!expected && entry.size > 0 && entry.offset % kCopyInsideAlignment == 0) {
        copied = Sys().CopyFileRange(file.Source(), entry.offset, target, entry.size);
        if (copied > entry.size) copied = entry.size;
    }
    return PassEntryBytes(file, std::uint64_t(entry.offset) + copied, entry.size - copied, expected,
                          [target](const unsigned char* bytes, std::size_t n) {
                              return Sys().WriteFile(target, bytes, n);
                          });
}

CopyResult CreateAndCopyEntry(const std::string& path, const PackageFile& file, const ProductEntry& entry,
                              const payload_digest::Digest* expected)
{
    CopyResult result = CopyResult::WriteFailed;
    const bool closed = CreateAndFill(path, [&](FileHandle target) {
        result = CopyEntryBytes(file, entry, expected, target);
        return result == CopyResult::Copied;
    });
    if (result == CopyResult::Copied && !closed) return CopyResult::WriteFailed;
    return result;
}

CopyResult ReadEntryBytes(const PackageFile& file, const ProductEntry& entry, const payload_digest::Digest* expected,
                          unsigned char* out)
{
    return PassEntryBytes(file, entry.offset, entry.size, expected, [&out](const unsigned char* bytes, std::size_t n) {
        std::memcpy(out, bytes, n);
        out += n;
        return true;
    });
}
