/*
 * Computes and checks the package seal with XXH3-128, handing every digest out in the hash's
 * canonical form. Version 1 hashes each entry, then hashes the directory block, with its digest
 * bytes read as zero, followed by those entry digests. Version 2 puts each entry's digest in a
 * table appended to the file, then takes a top digest over the image, with some fields read as
 * zero, followed by the table. Checks receive the file through a RangeReader in pieces, so one
 * path serves memory and streams alike.
 */
#include "package/payload_digest.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "package/block_layout.h"
#include "package/payload_digest_avx2.h"
#include "package/pe_header.h"

// The whole hash lives in this file: no library to link on either target.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace payload_digest {


namespace {

// The state is built in place in EntryHasher's 640-byte, 64-aligned buffer; this stops the build
// if the library's state outgrows it.
static_assert(sizeof(XXH3_state_t) <= 640 && alignof(XXH3_state_t) <= 64);

XXH3_state_t* State(unsigned char* storage)
{
    return std::launder(reinterpret_cast<XXH3_state_t*>(storage));
}

const XXH3_state_t* State(const unsigned char* storage)
{
    return std::launder(reinterpret_cast<const XXH3_state_t*>(storage));
}

Digest Canonical(XXH128_hash_t hash)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    Digest digest;
    std::memcpy(digest.data(), canonical.digest, kDigestSize);
    return digest;
}

// The entries in use, in slot order, as spans of file; false when the count
// passes the slots or an entry lies past the file's end.
bool EntrySpans(const unsigned char* directoryBlock, const unsigned char* file, std::uint64_t fileSize,
                std::vector<EntrySpan>& spans)
{
    // A count above kSlotCount is refused before any slot is read; an entry at offset 4000 of size
    // 200 in a 4100-byte file is refused too, the sum taken in 64 bits.
    const std::uint32_t count = block::ReadU32(directoryBlock + block::kEntryCountAt);
    if (count > block::kSlotCount) return false;
    spans.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* slot = directoryBlock + block::SlotAt(i);
        const std::uint32_t offset = block::ReadU32(slot + block::kEntryOffsetAt);
        const std::uint32_t size = block::ReadU32(slot + block::kEntrySizeAt);
        if (std::uint64_t(offset) + size > fileSize) return false;
        spans.push_back({file + offset, size});
    }
    return true;
}

}  // namespace

EntryHasher::EntryHasher()
{
    // The state is placed in the buffer, and XXH3_INITSTATE prepares it, as the library needs for
    // a state it did not allocate, before the reset to seed 0.
    XXH3_state_t* state = new (state_) XXH3_state_t;
    XXH3_INITSTATE(state);
    XXH3_128bits_reset(state);
}

EntryHasher::~EntryHasher() = default;  // the state holds nothing to release

void EntryHasher::Update(const unsigned char* bytes, std::size_t size)
{
    // An empty piece is passed over, so a null pointer with zero size never reaches the hash.
    if (size > 0) XXH3_128bits_update(State(state_), bytes, size);
}

Digest EntryHasher::Finish() const
{
    return Canonical(XXH3_128bits_digest(State(state_)));
}

Digest DigestOfBytes(const unsigned char* bytes, std::size_t size)
{
#if LARKSPAN_DIGEST_AVX2
    // The processor is asked once, on the first call; both paths give the same canonical digest.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        Digest digest;
        DigestOfBytesAvx2(bytes, size, digest.data());
        return digest;
    }
#endif
    return Canonical(XXH3_128bits(bytes, size));
}

Digest SealDigest(const unsigned char* directoryBlock, const std::vector<Digest>& entryDigests)
{
    static constexpr unsigned char kZeroDigest[kDigestSize] = {};
    EntryHasher seal;
    seal.Update(directoryBlock, kDigestAt);
    seal.Update(kZeroDigest, kDigestSize);
    seal.Update(directoryBlock + kTagEnd, block::kDirectorySize - kTagEnd);
    for (const Digest& entry : entryDigests) seal.Update(entry.data(), entry.size());
    return seal.Finish();
}

void WriteTagHeader(unsigned char* directoryBlock)
{
    std::memcpy(directoryBlock + kMagicAt, kMagic, kMagicSize);
    block::WriteU32(directoryBlock + kVersionAt, kVersion1);
    std::memset(directoryBlock + kDigestAt, 0, kDigestSize);
}

void WriteDigest(unsigned char* directoryBlock, const Digest& digest)
{
    std::memcpy(directoryBlock + kDigestAt, digest.data(), kDigestSize);
}

bool Seal(unsigned char* directoryBlock, const unsigned char* file, std::uint64_t fileSize)
{
    std::vector<EntrySpan> spans;
    if (!EntrySpans(directoryBlock, file, fileSize, spans)) return false;
    std::vector<Digest> entries;
    for (const EntrySpan& span : spans) entries.push_back(DigestOfBytes(span.bytes, span.size));
    // The header goes in before SealDigest runs, since the hash covers the magic and version; the
    // digest is written last. A failing EntrySpans returns before any write.
    WriteTagHeader(directoryBlock);
    WriteDigest(directoryBlock, SealDigest(directoryBlock, entries));
    return true;
}

bool CarriesTag(const unsigned char* directoryBlock)
{
    return std::memcmp(directoryBlock + kMagicAt, kMagic, kMagicSize) == 0;
}

std::uint32_t TagVersion(const unsigned char* directoryBlock)
{
    return block::ReadU32(directoryBlock + kVersionAt);
}

Digest StoredDigest(const unsigned char* directoryBlock)
{
    Digest digest;
    std::memcpy(digest.data(), directoryBlock + kDigestAt, kDigestSize);
    return digest;
}

bool ReadEntryDigests(const unsigned char* directoryBlock, const RangeReader& read, std::vector<Digest>& digests)
{
    // Each entry gets a fresh hasher fed as its pieces arrive.
    digests.clear();
    const std::uint32_t count = block::ReadU32(directoryBlock + block::kEntryCountAt);
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* slot = directoryBlock + block::SlotAt(i);
        EntryHasher hasher;
        const bool whole = read(block::ReadU32(slot + block::kEntryOffsetAt), block::ReadU32(slot + block::kEntrySizeAt),
                                [&hasher](const unsigned char* bytes, std::size_t n) { hasher.Update(bytes, n); });
        if (!whole) return false;
        digests.push_back(hasher.Finish());
    }
    return true;
}

TagV2 ReadTagV2(const unsigned char* directoryBlock)
{
    TagV2 tag;
    tag.directoryAt = block::ReadU32(directoryBlock + kDirectoryAtAt);
    tag.imageSize = block::ReadU32(directoryBlock + kImageSizeAt);
    tag.tableAt = block::ReadU32(directoryBlock + kTableAtAt);
    return tag;
}

void WriteTagV2(unsigned char* directoryBlock, const TagV2& tag)
{
    std::memcpy(directoryBlock + kMagicAt, kMagic, kMagicSize);
    block::WriteU32(directoryBlock + kVersionAt, kVersion2);
    std::memset(directoryBlock + kDigestAt, 0, kDigestSize);
    block::WriteU32(directoryBlock + kDirectoryAtAt, tag.directoryAt);
    block::WriteU32(directoryBlock + kImageSizeAt, tag.imageSize);
    block::WriteU32(directoryBlock + kTableAtAt, tag.tableAt);
    std::memset(directoryBlock + kTagV2ReservedAt, 0, kTagV2ReservedSize);
}

std::string TagV2PlacementFault(const TagV2& tag, std::uint32_t entryCount, std::uint64_t fileSize)
{
    // Sums in 64 bits: 32-bit places near the top must not wrap round.
    const std::uint64_t tableEnd = std::uint64_t(tag.tableAt) + std::uint64_t(entryCount) * kTableEntrySize;
    // Example: tableAt 0xFFFFFFF0 with two entries ends at 4294967312, which a 32-bit sum would
    // have wrapped to 16.
    if (tableEnd > fileSize) {
        return "its digest table reaches byte " + std::to_string(tableEnd) + ", past the end of the " +
               std::to_string(fileSize) + "-byte program file";
    }
    if (tag.imageSize > fileSize) {
        return "its sealed image of " + std::to_string(tag.imageSize) + " bytes is longer than the " +
               std::to_string(fileSize) + "-byte program file";
    }
    // The whole 10220-byte block must lie before imageSize, so its digest bytes fall inside the
    // image the top digest covers.
    if (std::uint64_t(tag.directoryAt) + block::kDirectorySize > tag.imageSize) {
        return "its digest names a directory at byte " + std::to_string(tag.directoryAt) +
               ", outside the sealed image";
    }
    return {};
}

bool ReadTopDigest(const TagV2& tag, std::uint32_t entryCount, const RangeReader& read, Digest& top,
                   std::vector<unsigned char>& table)
{
    std::vector<unsigned char> head;
    table.clear();
    const auto append = [](std::vector<unsigned char>& to) {
        return [&to](const unsigned char* bytes, std::size_t n) { to.insert(to.end(), bytes, bytes + n); };
    };
    // The head, at most 64 KiB and never past the image, comes first because the zero runs, PE
    // fields among them, must be known before the image is hashed; a short table returns false
    // before the image is read.
    if (!read(0, std::min<std::uint64_t>(tag.imageSize, kTopDigestHeadSize), append(head)) ||
        !read(tag.tableAt, std::uint64_t(entryCount) * kTableEntrySize, append(table))) {
        return false;
    }
    TopDigest digest(TopDigestZeroRuns(head.data(), head.size(), tag.directoryAt));
    std::uint64_t at = 0;
    // at tracks each piece's file position, since UpdateImage places zero runs by position and the
    // reader may cut the image anywhere.
    const bool image = read(0, tag.imageSize, [&digest, &at](const unsigned char* bytes, std::size_t n) {
        digest.UpdateImage(at, bytes, n);
        at += n;
    });
    if (!image) return false;
    digest.UpdateTable(table.data(), table.size());
    top = digest.Finish();
    return true;
}

namespace {

// Where the PE fields that signing rewrites lie, as runs of the file; none
// when head does not hold a PE image's headers.
void AddSigningFields(const unsigned char* head, std::size_t headSize, std::vector<ByteRun>& runs)
{
    constexpr std::size_t kFileHeaderSize = 20;  // behind "PE\0\0"
    constexpr std::size_t kOptionalSizeAt = 16;  // in the file header
    constexpr std::size_t kCheckSumAt = 64;      // in the optional header, either kind
    constexpr std::size_t kSecurityEntrySize = 8;
    // The optional header's magic (2 bytes) behind the file header.
    const std::optional<std::uint64_t> peAt = PeHeaderAt(head, headSize, kFileHeaderSize + 2);
    if (!peAt) return;
    // Example: a signature at 0x80 puts the optional header at 0x98 (152), past the 4-byte
    // signature and 20-byte file header; the CheckSum then lies at 216.
    const std::uint64_t optionalAt = *peAt + 4 + kFileHeaderSize;
    const std::uint16_t optionalSize = PeU16(head + *peAt + 4 + kOptionalSizeAt);
    std::uint64_t countAt = 0;  // NumberOfRvaAndSizes; the data directories follow
    switch (PeU16(head + optionalAt)) {
    case 0x10B: countAt = 92; break;   // PE32
    case 0x20B: countAt = 108; break;  // PE32+
    default: return;
    }
    if (optionalSize >= kCheckSumAt + 4 && optionalAt + kCheckSumAt + 4 <= headSize) {
        runs.push_back({optionalAt + kCheckSumAt, 4});
    }
    // The security entry is the fifth data directory (index 4), 8 bytes each, behind the count:
    // for PE32, 92 + 4 + 32 = 128, so at 280 in the example above.
    const std::uint64_t securityAt = countAt + 4 + 4 * kSecurityEntrySize;  // IMAGE_DIRECTORY_ENTRY_SECURITY
    // The entry is added only when the count lies in head and names more than 4 directories, and
    // the entry lies inside both the optional header and head.
    if (optionalAt + countAt + 4 > headSize || block::ReadU32(head + optionalAt + countAt) <= 4) return;
    if (optionalSize >= securityAt + kSecurityEntrySize && optionalAt + securityAt + kSecurityEntrySize <= headSize) {
        runs.push_back({optionalAt + securityAt, kSecurityEntrySize});
    }
}

}  // namespace

std::vector<ByteRun> TopDigestZeroRuns(const unsigned char* head, std::size_t headSize, std::uint32_t directoryAt)
{
    // The tag's digest bytes are zeroed whether or not the file is a PE image; head is cut to 64
    // KiB, matching what ReadTopDigest reads.
    std::vector<ByteRun> runs{{std::uint64_t(directoryAt) + kDigestAt, kDigestSize}};
    AddSigningFields(head, headSize < kTopDigestHeadSize ? headSize : kTopDigestHeadSize, runs);
    return runs;
}

void TopDigest::UpdateImage(std::uint64_t at, const unsigned char* bytes, std::size_t size)
{
    static constexpr unsigned char kZeros[16] = {};
    const std::uint64_t end = at + size;
    std::uint64_t pos = at;
    // Example: one run at 1088 of size 16 and a piece at 1080 of 32 bytes: bytes 1080 to 1087 are
    // hashed, 16 zeros stand for 1088 to 1103, then bytes 1104 to 1111 are hashed.
    while (pos < end) {
        // The run that pos lies in reads as zero up to its end; otherwise the
        // bytes count up to the next run's start.
        std::uint64_t next = end;
        bool zero = false;
        for (const ByteRun& run : zeroRuns_) {
            if (run.at <= pos && pos < run.at + run.size) {
                zero = true;
                next = std::min(end, run.at + run.size);
                break;
            }
            if (run.at > pos) next = std::min(next, run.at);
        }
        if (!zero) {
            hasher_.Update(bytes + (pos - at), static_cast<std::size_t>(next - pos));
        } else {
            for (std::uint64_t left = next - pos; left > 0;) {
                const std::size_t n = left < sizeof kZeros ? static_cast<std::size_t>(left) : sizeof kZeros;
                hasher_.Update(kZeros, n);
                left -= n;
            }
        }
        pos = next;
    }
}

bool SealV2(std::vector<unsigned char>& file, std::uint32_t directoryAt, std::uint32_t imageSize)
{
    // The file size must fit in 32 bits, since it becomes the u32 table position; the block must
    // lie inside the image, and the image inside the file.
    if (std::uint64_t(directoryAt) + block::kDirectorySize > imageSize || imageSize > file.size() ||
        file.size() > 0xFFFFFFFFu) {
        return false;
    }
    unsigned char* directoryBlock = file.data() + directoryAt;
    std::vector<EntrySpan> spans;
    if (!EntrySpans(directoryBlock, file.data(), file.size(), spans)) return false;
    std::vector<unsigned char> table;
    for (const EntrySpan& span : spans) {
        const Digest digest = DigestOfBytes(span.bytes, span.size);
        table.insert(table.end(), digest.begin(), digest.end());
    }
    // The table position is the file size before appending, so the table sits right behind every
    // existing byte; the tag goes in before the top digest so its three places are covered.
    WriteTagV2(directoryBlock, {directoryAt, imageSize, static_cast<std::uint32_t>(file.size())});
    file.insert(file.end(), table.begin(), table.end());
    directoryBlock = file.data() + directoryAt;  // the insertion may have moved the bytes
    TopDigest top(TopDigestZeroRuns(file.data(), imageSize, directoryAt));
    top.UpdateImage(0, file.data(), imageSize);
    top.UpdateTable(table.data(), table.size());
    WriteDigest(directoryBlock, top.Finish());
    return true;
}

std::string FaultText(Check check, const unsigned char* directoryBlock)
{
    switch (check) {
    case Check::NoTag:
    case Check::Intact: return {};
    case Check::UnknownVersion:
        return "its digest has version " + std::to_string(TagVersion(directoryBlock)) +
               ", which this program cannot check";
    case Check::Mismatch: return "its contents do not match the digest it was built with";
    }
    return {};
}

}  // namespace payload_digest
