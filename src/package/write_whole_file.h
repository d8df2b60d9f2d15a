// Writing a whole file in one go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "package/directory.h"
#include "package/payload_digest.h"
#include "platform/platform.h"

class PackageFile;

// Creates the file (or truncates it), unshared, writes size bytes and closes
// it. False when any of these fails; shows nothing. A file that failed half
// way stays as far as it got.
bool CreateAndWriteFile(const std::string& path, const void* data, std::size_t size);

enum class CopyResult {
    Copied,
    ReadFailed,   // the program file could not be read
    WriteFailed,  // the target could not be created, written or closed
    Damaged,      // the bytes do not match the digest they were checked against
};

// An entry's bytes to the current position of an open file. With a digest
// they are read, hashed and written a window at a time, so that what is
// checked is what is written; without one they are copied inside the system
// where it can and the entry starts on a block boundary. Either way the
// caller removes a target that was not Copied.
CopyResult CopyEntryBytes(const PackageFile& file, const ProductEntry& entry, const payload_digest::Digest* expected,
                          FileHandle target);
// CopyEntryBytes into a file it creates as CreateAndWriteFile does.
CopyResult CreateAndCopyEntry(const std::string& path, const PackageFile& file, const ProductEntry& entry,
                              const payload_digest::Digest* expected);
// An entry's bytes into memory (out holds entry.size bytes), checked as above.
CopyResult ReadEntryBytes(const PackageFile& file, const ProductEntry& entry, const payload_digest::Digest* expected,
                          unsigned char* out);
