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

// The entries in use, in slot order, as spans of file; false when the count
// passes the slots or an entry lies past the file's end.
bool EntrySpans(const unsigned char* directoryBlock, const unsigned char* file, std::uint64_t fileSize,
                std::vector<EntrySpan>& spans)
{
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

bool Seal(unsigned char* directoryBlock, const unsigned char* file, std::uint64_t fileSize)
{
    std::vector<EntrySpan> spans;
    if (!EntrySpans(directoryBlock, file, fileSize, spans)) return false;
    std::vector<Digest> entries;
    for (const EntrySpan& span : spans) entries.push_back(DigestOfBytes(span.bytes, span.size));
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

BackgroundCheck::BackgroundCheck(const unsigned char* directoryBlock, const unsigned char* file,
                                 std::uint64_t fileSize, std::function<void()> prepare)
    : directoryBlock_(directoryBlock)
{
    if (!CarriesTag(directoryBlock)) {
        verdict_ = Check::NoTag;
        return;
    }
    if (TagVersion(directoryBlock) != kVersion) {
        verdict_ = Check::UnknownVersion;
        return;
    }
    // Validated already; a directory that does not address the file soundly
    // cannot match all the same.
    if (!EntrySpans(directoryBlock, file, fileSize, spans_)) {
        verdict_ = Check::Mismatch;
        return;
    }
    std::uint64_t total = 0;
    for (const EntrySpan& span : spans_) total += span.size;
    digests_.resize(spans_.size());
    end_ = spans_.size();

    static constexpr std::uint64_t kWorthAThread = 1 << 20;
    if (total < kWorthAThread) return;  // Result() hashes it all
    try {
        helper_ = std::thread([this, prepare = std::move(prepare)] {
            if (prepare) prepare();
            for (std::size_t i; TakeFirst(i);) Hash(i);
        });
    } catch (const std::system_error&) {
        // No thread to be had: Result() hashes it all.
    }
}

BackgroundCheck::~BackgroundCheck()
{
    if (helper_.joinable()) helper_.join();
}

bool BackgroundCheck::TakeFirst(std::size_t& index)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (first_ == end_) return false;
    index = first_++;
    return true;
}

bool BackgroundCheck::TakeLast(std::size_t& index)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (first_ == end_) return false;
    index = --end_;
    return true;
}

void BackgroundCheck::Hash(std::size_t index)
{
    digests_[index] = DigestOfBytes(spans_[index].bytes, spans_[index].size);
}

Check BackgroundCheck::Result()
{
    if (verdict_) return *verdict_;
    for (std::size_t i; TakeLast(i);) Hash(i);
    if (helper_.joinable()) helper_.join();
    verdict_ = SealDigest(directoryBlock_, digests_) == StoredDigest(directoryBlock_) ? Check::Intact
                                                                                       : Check::Mismatch;
    return *verdict_;
}

Check CheckPayload(const unsigned char* directoryBlock, const unsigned char* file, std::uint64_t fileSize)
{
    return BackgroundCheck(directoryBlock, file, fileSize).Result();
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
