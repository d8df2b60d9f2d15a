// The payload digest: a seal the builder puts in the directory block's
// reserved bytes over everything the program reads from the payload, so that
// a package damaged in download or on disk is refused before any of it is
// written out.
//
// The tag, in the directory block's reserved bytes (+76 to +159):
//   offset  size  field
//   +76     8     magic: 89 4C 4B 53 50 0D 0A 1A ("\x89LKSP\r\n\x1a")
//   +84     4     version (1)
//   +88     16    digest, XXH3-128 in its canonical (big-endian) form
//   +104    56    reserved, left as the stub had them (covered by the digest)
//
// Digest, version 1: XXH3-128 (seed 0) of
//   1. the whole directory block (10220 bytes), the 16 digest bytes read as
//      zero: markers, entry count, flags, the tag's magic and version, all 100
//      slots; so a block with stray bytes where the tag goes cannot pass as
//      sealed without the right digest over itself;
//   2. then, for each entry in use from slot 0, the canonical XXH3-128 of its
//      bytes in the program file (offset, size as the directory gives them).
// Hashing each entry on its own lets the entries be hashed as they are
// copied, in any order, and the whole be sealed once they all are.
//
// A block without the magic carries no digest, and nothing is checked: a
// package from a builder that writes none, or one with zeroed reserved bytes,
// loads as it always did.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace payload_digest {

inline constexpr std::size_t kMagicAt = 76;
inline constexpr std::size_t kMagicSize = 8;
inline constexpr std::size_t kVersionAt = 84;
inline constexpr std::size_t kDigestAt = 88;
inline constexpr std::size_t kDigestSize = 16;
inline constexpr std::size_t kTagEnd = kDigestAt + kDigestSize;
inline constexpr unsigned char kMagic[kMagicSize] = {0x89, 'L', 'K', 'S', 'P', 0x0D, 0x0A, 0x1A};
inline constexpr std::uint32_t kVersion = 1;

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

// Checks a directory block against the program file it addresses (a plain
// view of the file's bytes) on a helper thread, while the caller goes on with
// other work; Result() hashes whatever the helper has not taken yet, waits
// for the rest and gives the verdict. The directory must have passed
// ValidateDirectory against this file: every entry in use lies inside it. No
// thread starts for a block without the tag, of another version, or with too
// little to hash to be worth one.
class BackgroundCheck {
public:
    // prepare runs first on the helper (to read the file's pages in, say).
    BackgroundCheck(const unsigned char* directoryBlock, const unsigned char* file, std::uint64_t fileSize,
                    std::function<void()> prepare = {});
    ~BackgroundCheck();  // waits for the helper
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;

    Check Result();

private:
    // Each thread takes entries from its own end of the list, so that the
    // two meet somewhere in the middle whatever the sizes.
    bool TakeFirst(std::size_t& index);
    bool TakeLast(std::size_t& index);
    void Hash(std::size_t index);

    const unsigned char* directoryBlock_;
    std::optional<Check> verdict_;  // known without hashing, or once hashed
    std::vector<EntrySpan> spans_;
    std::vector<Digest> digests_;
    std::mutex mutex_;
    std::size_t first_ = 0, end_ = 0;  // spans_[first_, end_) are not taken yet
    std::thread helper_;
};

// The same, all of it at once.
Check CheckPayload(const unsigned char* directoryBlock, const unsigned char* file, std::uint64_t fileSize);

// The fault as "Damaged package: " continues it, or empty when the block
// carries no tag or its digest matches.
std::string FaultText(Check check, const unsigned char* directoryBlock);

}  // namespace payload_digest
