// Read-only views of files and copies between files inside the kernel, on Linux.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/posix/posix_platform.h"

namespace {

std::size_t PageSize()
{
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

// The region a view of size bytes takes: the file's pages, then one more of
// zeros, so that the four zero bytes are there even when the file ends on a
// page boundary. 0 when it cannot be addressed.
std::size_t RegionLength(std::uint64_t size)
{
    const std::size_t page = PageSize();
    if (size > std::numeric_limits<std::size_t>::max() - 2 * page) return 0;
    const std::size_t filePages = (static_cast<std::size_t>(size) + page - 1) / page * page;
    return filePages + page;
}

}  // namespace

const void* PosixPlatform::MapViewOfFile(FileHandle file, std::uint64_t size)
{
    const std::size_t length = RegionLength(size);
    if (length == 0 || size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return nullptr;
    // The whole region first, as readable anonymous zeros; the file goes over
    // its start. The tail of the file's last page past its end reads as zero
    // too, so the zero page after it completes the four bytes in every case.
    void* region = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return nullptr;
    if (size > 0 && mmap(region, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE | MAP_FIXED,
                         static_cast<int>(file), 0) == MAP_FAILED) {
        munmap(region, length);
        return nullptr;
    }
    return region;
}

void PosixPlatform::UnmapViewOfFile(const void* view, std::uint64_t size)
{
    if (view) munmap(const_cast<void*>(view), RegionLength(size));
}

void PosixPlatform::PrefetchView(const void* view, std::uint64_t size)
{
    if (!view || size == 0) return;
    void* start = const_cast<void*>(view);
    const std::size_t length = static_cast<std::size_t>(size);
    // Populating reads every page in now, in one call; older kernels only
    // start reading ahead. Either may fail: the pages then fault in as read.
#ifdef MADV_POPULATE_READ
    if (madvise(start, length, MADV_POPULATE_READ) == 0) return;
#endif
    madvise(start, length, MADV_WILLNEED);
}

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
