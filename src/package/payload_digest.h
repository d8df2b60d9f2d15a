// The payload digest: a seal the builder puts in the directory block's
// reserved bytes, so that a package damaged in download or on disk is refused
// before any damaged byte is written out or opened.
//
// The tag, in the directory block's reserved bytes (+76 to +159):
//   offset  size  field
//   +76     8     magic: 89 4C 4B 53 50 0D 0A 1A ("\x89LKSP\r\n\x1a")
//   +84     4     version (1 or 2)
//   +88     16    digest, XXH3-128 in its canonical (big-endian) form
//   version 1:
//   +104    56    reserved, left as the stub had them (covered by the digest)
//   version 2:
//   +104    4     directory position: where this block lies in the program file
//   +108    4     image size: the stub's bytes before the payload, [0, size)
//   +112    4     table position: where the entry digest table begins
//   +116    44    reserved, zero (covered by the digest through the image)
//
// Digest, version 1: XXH3-128 (seed 0) of
//   1. the whole directory block (10220 bytes), the 16 digest bytes read as
//      zero: markers, entry count, flags, the tag's magic and version, all 100
//      slots; so a block with stray bytes where the tag goes cannot pass as
//      sealed without the right digest over itself;
//   2. then, for each entry in use from slot 0, the canonical XXH3-128 of its
//      bytes in the program file (offset, size as the directory gives them).
// Checking any part means reading every entry.
//
// Version 2 lets each part be checked when it is read:
//   Table: entry count x 16 bytes at the table position, entry i's canonical
//     XXH3-128 in slot order. The builder puts it right behind the last
//     entry, so before any signature a publisher appends later.
//   Top digest: XXH3-128 (seed 0) of the program file's bytes [0, image
//     size), with these read as zero: the tag's 16 digest bytes, and in a PE
//     image the optional header's CheckSum (4 bytes) and its certificate
//     table data-directory entry (8 bytes), which signing after merging
//     rewrites; followed by the table's bytes. The image holds both blocks
//     and the stub's code, so damage anywhere but in the payload shows here,
//     and the table carries the payload's.
//   Valid when: image and table lie inside the file (64-bit sums, no wrap),
//     the directory block lies inside the image, and the block the file holds
//     there is byte for byte the one the running stub carries.
//
// A block without the magic carries no digest, and nothing is checked: a
// package from a builder that writes none, or one with zeroed reserved bytes,
// loads as it always did. Any other version is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "package/block_layout.h"

namespace payload_digest {

inline constexpr std::size_t kMagicAt = 76;
inline constexpr std::size_t kMagicSize = 8;
inline constexpr std::size_t kVersionAt = 84;
inline constexpr std::size_t kDigestAt = 88;
inline constexpr std::size_t kDigestSize = 16;
inline constexpr std::size_t kTagEnd = kDigestAt + kDigestSize;
inline constexpr unsigned char kMagic[kMagicSize] = {0x89, 'L', 'K', 'S', 'P', 0x0D, 0x0A, 0x1A};
inline constexpr std::uint32_t kVersion1 = 1;
inline constexpr std::uint32_t kVersion2 = 2;
// Version 2's places, each a u32.
inline constexpr std::size_t kDirectoryAtAt = 104;
inline constexpr std::size_t kImageSizeAt = 108;
inline constexpr std::size_t kTableAtAt = 112;
inline constexpr std::size_t kTagV2ReservedAt = 116;
inline constexpr std::size_t kTagV2ReservedSize = 44;
inline constexpr std::size_t kTableEntrySize = 16;

static_assert(kMagicAt == block::kDirReservedBytesAt);
static_assert(kMagicAt + kMagicSize == kVersionAt);
static_assert(kVersionAt + block::kU32Size == kDigestAt);
static_assert(kDigestAt + kDigestSize == kTagEnd);
static_assert(kTagEnd == kDirectoryAtAt);
static_assert(kDirectoryAtAt + block::kU32Size == kImageSizeAt);
static_assert(kImageSizeAt + block::kU32Size == kTableAtAt);
static_assert(kTableAtAt + block::kU32Size == kTagV2ReservedAt);
static_assert(kTagV2ReservedAt + kTagV2ReservedSize == block::kSlotsAt);
static_assert(kTableEntrySize == kDigestSize);

using Digest = std::array<unsigned char, kDigestSize>;

// An entry's bytes in the program file.
struct EntrySpan {
    const unsigned char* bytes;
    std::size_t size;
};

// The digest of one run of bytes, fed in pieces.
class EntryHasher {
public:
    EntryHasher();
    ~EntryHasher();
    EntryHasher(const EntryHasher&) = delete;
    EntryHasher& operator=(const EntryHasher&) = delete;

    void Update(const unsigned char* bytes, std::size_t size);
    Digest Finish() const;

private:
    alignas(64) unsigned char state_[640];  // the hash's running state
};

Digest DigestOfBytes(const unsigned char* bytes, std::size_t size);

// The digest that seals a directory block, from the digests of its entries in
// use, in slot order.
Digest SealDigest(const unsigned char* directoryBlock, const std::vector<Digest>& entryDigests);

// Writes the magic and version (and a zero digest) into a directory block;
// the digest goes in last, once every other byte of the block is final.
void WriteTagHeader(unsigned char* directoryBlock);
void WriteDigest(unsigned char* directoryBlock, const Digest& digest);
// Both at once, for a block whose other bytes are final, over its entries as
// file (the whole program file, in memory) holds them. False, and the block
// unchanged, when the count passes the slots or an entry lies past the end.
bool Seal(unsigned char* directoryBlock, const unsigned char* file, std::uint64_t fileSize);

bool CarriesTag(const unsigned char* directoryBlock);
std::uint32_t TagVersion(const unsigned char* directoryBlock);
Digest StoredDigest(const unsigned char* directoryBlock);

// What a sealed block's check found.
enum class Check { NoTag, Intact, UnknownVersion, Mismatch };

// Hands the program file's bytes [offset, offset + size) to use, in order and
// in pieces; false when they cannot all be read. The stub reads through the
// platform, the builder through a stream: both check seals by what follows.
using RangeUse = std::function<void(const unsigned char* bytes, std::size_t size)>;
using RangeReader = std::function<bool(std::uint64_t offset, std::uint64_t size, const RangeUse& use)>;

// The digest of each entry in use, in slot order, as read reads them (the
// directory must have passed ValidateDirectory). False when an entry cannot
// be read: it is entry digests.size().
bool ReadEntryDigests(const unsigned char* directoryBlock, const RangeReader& read, std::vector<Digest>& digests);

// ---- version 2 -------------------------------------------------------------

struct TagV2 {
    std::uint32_t directoryAt = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t tableAt = 0;
};
TagV2 ReadTagV2(const unsigned char* directoryBlock);
// Magic, version 2, a zero digest, the three places and zero reserved bytes;
// the digest goes in last with WriteDigest.
void WriteTagV2(unsigned char* directoryBlock, const TagV2& tag);

// Why a version 2 tag cannot address a program file of fileSize bytes with
// entryCount entries, or empty.
std::string TagV2PlacementFault(const TagV2& tag, std::uint32_t entryCount, std::uint64_t fileSize);

// A run of file positions.
struct ByteRun {
    std::uint64_t at;
    std::uint64_t size;
};

// The runs the top digest reads as zero: the digest bytes of the block at
// directoryAt and, when head (the file's first bytes) starts a PE image whose
// headers lie inside it, the CheckSum and the certificate table entry.
std::vector<ByteRun> TopDigestZeroRuns(const unsigned char* head, std::size_t headSize, std::uint32_t directoryAt);
// How much of the file's beginning TopDigestZeroRuns looks at, at most.
inline constexpr std::size_t kTopDigestHeadSize = 64 * 1024;

// The top digest, fed the image in order (in pieces, each with its file
// position), then the table.
class TopDigest {
public:
    explicit TopDigest(std::vector<ByteRun> zeroRuns) : zeroRuns_(std::move(zeroRuns)) {}
    void UpdateImage(std::uint64_t at, const unsigned char* bytes, std::size_t size);
    void UpdateTable(const unsigned char* bytes, std::size_t size) { hasher_.Update(bytes, size); }
    Digest Finish() const { return hasher_.Finish(); }

private:
    std::vector<ByteRun> zeroRuns_;
    EntryHasher hasher_;
};

// The top digest of a version 2 tag whose placement passed
// TagV2PlacementFault, over the image and the table as read reads them; the
// table comes back too. False when they cannot be read.
bool ReadTopDigest(const TagV2& tag, std::uint32_t entryCount, const RangeReader& read, Digest& top,
                   std::vector<unsigned char>& table);

// Seals a whole package in memory (tests and benchmarks): the block at
// directoryAt of file gets a version 2 tag over an image of imageSize bytes
// and a table appended to file. False, and nothing changed, when the count
// passes the slots or an entry lies past the end.
bool SealV2(std::vector<unsigned char>& file, std::uint32_t directoryAt, std::uint32_t imageSize);

// The fault as "Damaged package: " continues it, or empty when the block
// carries no tag or its digest matches.
std::string FaultText(Check check, const unsigned char* directoryBlock);

}  // namespace payload_digest
