#include "package/payload_digest.h"

#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "package/block_layout.h"
#include "package/payload_digest_avx2.h"

// The whole hash lives in this file: no library to link on either target.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace payload_digest {

static_assert(kMagicAt == block::kDirReservedBytesAt);
static_assert(kMagicAt + kMagicSize == kVersionAt);
static_assert(kVersionAt + block::kU32Size == kDigestAt);
static_assert(kTagEnd <= block::kDirReservedBytesAt + block::kDirReservedBytesSize);

namespace {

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

}  // namespace

EntryHasher::EntryHasher()
{
    XXH3_state_t* state = new (state_) XXH3_state_t;
    XXH3_INITSTATE(state);
    XXH3_128bits_reset(state);
}

EntryHasher::~EntryHasher() = default;  // the state holds nothing to release

void EntryHasher::Update(const unsigned char* bytes, std::size_t size)
{
    if (size > 0) XXH3_128bits_update(State(state_), bytes, size);
}

Digest EntryHasher::Finish() const
{
    return Canonical(XXH3_128bits_digest(State(state_)));
}

Digest DigestOfBytes(const unsigned char* bytes, std::size_t size)
{
#if LARKSPAN_DIGEST_AVX2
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
    block::WriteU32(directoryBlock + kVersionAt, kVersion);
    std::memset(directoryBlock + kDigestAt, 0, kDigestSize);
}

void WriteDigest(unsigned char* directoryBlock, const Digest& digest)
{
    std::memcpy(directoryBlock + kDigestAt, digest.data(), kDigestSize);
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

namespace {

struct EntrySpan {
    const unsigned char* bytes;
    std::size_t size;
};

// Hashes spans[first, last) into digests at the same indexes.
void HashSpans(const std::vector<EntrySpan>& spans, std::size_t first, std::size_t last, std::vector<Digest>& digests)
{
    for (std::size_t i = first; i < last; ++i) digests[i] = DigestOfBytes(spans[i].bytes, spans[i].size);
}

// Hashes every span, the first group on a second thread and the rest on this
// one, the groups split where the bytes before reach half the total. Each
// entry's digest is the same whichever thread computes it.
std::vector<Digest> HashEntries(const std::vector<EntrySpan>& spans)
{
    std::vector<Digest> digests(spans.size());
    std::uint64_t total = 0;
    for (const EntrySpan& span : spans) total += span.size;
    // The first group ends before the entry that crosses the middle, or after
    // it when that leaves the larger group smaller.
    std::size_t split = 0;
    std::uint64_t before = 0;
    for (; split < spans.size() && 2 * (before + spans[split].size) <= total; ++split) before += spans[split].size;
    if (split < spans.size() && 2 * before + spans[split].size < total) ++split;
    // Too little to share, or a group left empty: hash it all here.
    static constexpr std::uint64_t kWorthAThread = 1 << 20;
    if (split == 0 || split == spans.size() || total < kWorthAThread) {
        HashSpans(spans, 0, spans.size(), digests);
        return digests;
    }
    std::thread helper;
    try {
        helper = std::thread(HashSpans, std::cref(spans), std::size_t(0), split, std::ref(digests));
    } catch (const std::system_error&) {
        HashSpans(spans, 0, spans.size(), digests);
        return digests;
    }
    HashSpans(spans, split, spans.size(), digests);
    helper.join();
    return digests;
}

}  // namespace

Check CheckPayload(const unsigned char* directoryBlock, const unsigned char* file, std::uint64_t fileSize)
{
    if (!CarriesTag(directoryBlock)) return Check::NoTag;
    if (TagVersion(directoryBlock) != kVersion) return Check::UnknownVersion;
    const std::uint32_t count = block::ReadU32(directoryBlock + block::kEntryCountAt);
    if (count > block::kSlotCount) return Check::Mismatch;
    std::vector<EntrySpan> spans;
    spans.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* slot = directoryBlock + block::SlotAt(i);
        const std::uint32_t offset = block::ReadU32(slot + block::kEntryOffsetAt);
        const std::uint32_t size = block::ReadU32(slot + block::kEntrySizeAt);
        // Validated already; an entry beyond the file cannot match all the same.
        if (std::uint64_t(offset) + size > fileSize) return Check::Mismatch;
        spans.push_back({file + offset, size});
    }
    return SealDigest(directoryBlock, HashEntries(spans)) == StoredDigest(directoryBlock) ? Check::Intact
                                                                                         : Check::Mismatch;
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

std::string PayloadFault(const unsigned char* directoryBlock, const unsigned char* file, std::uint64_t fileSize)
{
    return FaultText(CheckPayload(directoryBlock, file, fileSize), directoryBlock);
}

}  // namespace payload_digest
