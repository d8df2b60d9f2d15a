/*
 * Locates a stub's branding and directory blocks from where their markers occur in its bytes.
 * ScanMarkers collects every start of both markers into MarkerHits in ascending position order. It
 * can read from a buffer or from a stream taken in chunks. PlaceStubBlocks then demands the strict
 * shape of a fresh stub, while FindBlocks accepts the first well-formed pair in an existing
 * package. Both rely on the hits being sorted.
 */
#include "merge/stub_image.h"

#include <algorithm>
#include <functional>

#include "package/block_layout.h"

using namespace block;

namespace {

void FindAll(const unsigned char* data, std::size_t size, std::uint64_t base, const char* marker,
             std::vector<std::uint64_t>& positions)
{
    const auto* m = reinterpret_cast<const unsigned char*>(marker);
    // The searcher matches exactly kMarkerSize bytes, so the marker text needs no terminator.
    const std::boyer_moore_horspool_searcher searcher(m, m + kMarkerSize);
    const unsigned char* end = data + size;
    for (const unsigned char* at = data;;) {
        at = std::search(at, end, searcher);
        if (at == end) return;
        // Recorded positions are file positions: base plus the offset within this buffer.
        positions.push_back(base + static_cast<std::uint64_t>(at - data));
        // Advancing by one byte rather than by the marker's length also finds occurrences that
        // overlap an earlier one.
        ++at;
    }
}

// One block's place, or why there is none, from the positions of its marker.
std::string PlaceStrictly(const char* what, const std::vector<std::uint64_t>& at, std::uint64_t trailerAt,
                          std::uint64_t blockSize, std::uint64_t fileLength, std::uint64_t& placement)
{
    const std::string name = std::string("the ") + what + " block";
    if (at.empty()) return name + "'s marker is not in the stub";
    if (at.size() == 1) return name + "'s marker occurs only once in the stub (a block holds it twice)";
    if (at.size() > 2) {
        return name + "'s marker occurs " + std::to_string(at.size()) +
               " times in the stub, so the block is not found exactly once";
    }
    // With hits exactly at p and p + trailerAt the block starts at p; any other gap means the two
    // copies belong to no single block.
    if (at[1] - at[0] != trailerAt) {
        return name + "'s two markers are " + std::to_string(at[1] - at[0]) + " bytes apart instead of " +
               std::to_string(trailerAt);
    }
    // The whole block must fit: a pair starting at 100 with a 500-byte block needs a file of at
    // least 600 bytes.
    if (at[0] + blockSize > fileLength) return name + " runs past the end of the stub";
    placement = at[0];
    return {};
}

bool PlaceLeniently(const std::vector<std::uint64_t>& at, std::uint64_t trailerAt, std::uint64_t blockSize,
                    std::uint64_t fileLength, std::uint64_t& placement)
{
    for (std::uint64_t start : at) {
        // Hits are ascending, so once one block runs past the end every later one does too.
        if (start + blockSize > fileLength) return false;  // later ones lie further out still
        // binary_search needs the hits sorted, which holds because scanning runs from start to
        // end.
        if (std::binary_search(at.begin(), at.end(), start + trailerAt)) {
            placement = start;
            return true;
        }
    }
    return false;
}

}  // namespace

void ScanMarkers(const unsigned char* data, std::size_t size, std::uint64_t base, MarkerHits& hits)
{
    FindAll(data, size, base, kBrandingMarker, hits.branding);
    FindAll(data, size, base, kDirectoryMarker, hits.directory);
}

MarkerHits ScanMarkers(const std::vector<unsigned char>& bytes)
{
    MarkerHits hits;
    ScanMarkers(bytes.data(), bytes.size(), 0, hits);
    return hits;
}

bool ScanMarkers(std::istream& in, MarkerHits& hits)
{
    // Each chunk is scanned behind the last 59 bytes of the one before: a marker
    // crossing the seam is found once, and a marker that starts in those 59
    // bytes cannot have been complete in the earlier scan, so none is counted twice.
    constexpr std::size_t kCarry = kMarkerSize - 1;
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<unsigned char> buffer(kCarry + kChunk);
    std::size_t carried = 0;
    std::uint64_t base = 0;  // file position of buffer[0]
    for (;;) {
        in.read(reinterpret_cast<char*>(buffer.data() + carried), static_cast<std::streamsize>(kChunk));
        const auto got = static_cast<std::size_t>(in.gcount());
        // An empty read ends the scan. It returns true only when the stream reached its end
        // without a hard error, so an empty stream counts as fully scanned.
        if (got == 0) return in.eof() && !in.bad();
        const std::size_t filled = carried + got;
        ScanMarkers(buffer.data(), filled, base, hits);
        // After a first full 1 MiB chunk, base becomes 1 MiB minus 59, and the next read lands
        // behind those kept bytes.
        const std::size_t keep = std::min(kCarry, filled);
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(filled - keep),
                  buffer.begin() + static_cast<std::ptrdiff_t>(filled), buffer.begin());
        base += filled - keep;
        carried = keep;
        // A short final read sets eof after its bytes have been scanned, so the loop ends without
        // another, empty read.
        if (in.eof()) return !in.bad();
    }
}

std::string PlaceStubBlocks(const MarkerHits& hits, std::uint64_t fileLength, BlockPlacement& placement)
{
    // The branding block is placed first; its fault is returned before the directory is looked at.
    if (std::string fault = PlaceStrictly("branding", hits.branding, kBrandingTrailerAt, kBrandingSize, fileLength,
                                          placement.branding);
        !fault.empty()) {
        return fault;
    }
    if (std::string fault = PlaceStrictly("directory", hits.directory, kDirectoryTrailerAt, kDirectorySize,
                                          fileLength, placement.directory);
        !fault.empty()) {
        return fault;
    }
    // Filling one block must not write into the other.
    const bool apart = placement.branding + kBrandingSize <= placement.directory ||
                       placement.directory + kDirectorySize <= placement.branding;
    if (!apart) return "the branding block and the directory block overlap";
    return {};
}

std::string FindBlocks(const MarkerHits& hits, std::uint64_t fileLength, BlockPlacement& placement)
{
    // Unlike PlaceStubBlocks, this allows extra marker copies and does not check for overlapping
    // blocks; it takes only the first valid pair.
    if (!PlaceLeniently(hits.branding, kBrandingTrailerAt, kBrandingSize, fileLength, placement.branding)) {
        return "no branding block found (its marker does not occur with its trailing copy)";
    }
    if (!PlaceLeniently(hits.directory, kDirectoryTrailerAt, kDirectorySize, fileLength, placement.directory)) {
        return "no directory block found (its marker does not occur with its trailing copy)";
    }
    return {};
}
