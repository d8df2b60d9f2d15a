// Copies between files inside the kernel, on Linux.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/posix/posix_platform.h"

std::size_t PosixPlatform::CopyFileRange(FileHandle from, std::uint64_t offset, FileHandle to, std::size_t size)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
    off_t at = static_cast<off_t>(offset);
    std::size_t copied = 0;
    while (copied < size) {
        const ssize_t n = copy_file_range(static_cast<int>(from), &at, static_cast<int>(to), nullptr, size - copied, 0);
        if (n < 0 && errno == EINTR) continue;
        // EXDEV, ENOSYS, EINVAL, EOPNOTSUPP (file systems that cannot copy
        // this way), a real error, or the source's end: the caller writes the
        // rest and meets any real error there.
        if (n <= 0) break;
        copied += static_cast<std::size_t>(n);
    }
    return copied;
}
