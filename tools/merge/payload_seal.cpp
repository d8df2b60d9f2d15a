/*
 * Seals a package with a payload digest while it is built, and checks that seal when the package
 * is read back. PrepareSeal writes the version 2 tag into the stub before the stub is written out.
 * WriteSeal must run after every item: it appends the table of item digests and then patches the
 * top digest into the directory already on disk. CheckSeal reopens the package file, reads it
 * through one shared 1 MiB buffer and dispatches on the tag's version. WriteSealListing and
 * SealFault each run CheckSeal and turn its SealState into listing text or a --verify message,
 * with a read fault taking precedence over the check result.
 */
#include "merge/payload_seal.h"

#include <fstream>
#include <algorithm>

#include "merge/input_files.h"
#include "package/block_layout.h"
#include "package/directory.h"

using namespace block;
namespace pd = payload_digest;

void PrepareSeal(std::vector<unsigned char>& stub, const BlockPlacement& placement, std::uint32_t tableAt)
{
    // The tag records the directory's position, the stub's full length as the sealed image size,
    // and tableAt.
    pd::WriteTagV2(stub.data() + placement.directory, {static_cast<std::uint32_t>(placement.directory),
                                                       static_cast<std::uint32_t>(stub.size()), tableAt});
}

std::string WriteSeal(std::ostream& out, const std::vector<unsigned char>& stub, std::size_t directoryAt,
                      const std::vector<pd::Digest>& itemDigests)
{
    std::vector<unsigned char> table;
    // The table is the item digests laid end to end in item order, so item i's digest starts at i
    // times one digest's size.
    for (const pd::Digest& digest : itemDigests) table.insert(table.end(), digest.begin(), digest.end());
    out.write(reinterpret_cast<const char*>(table.data()), static_cast<std::streamsize>(table.size()));

    // The top digest runs first over the stub image as prepared, using the zero runs that
    // TopDigestZeroRuns derives from the directory, and then over the table.
    pd::TopDigest top(pd::TopDigestZeroRuns(stub.data(), stub.size(), static_cast<std::uint32_t>(directoryAt)));
    top.UpdateImage(0, stub.data(), stub.size());
    top.UpdateTable(table.data(), table.size());
    const pd::Digest seal = top.Finish();
    // Seeking back to the tag's digest field leaves out's put position inside the directory block,
    // not at the package's end.
    out.seekp(static_cast<std::streamoff>(directoryAt + pd::kDigestAt));
    out.write(reinterpret_cast<const char*>(seal.data()), static_cast<std::streamsize>(seal.size()));
    // A stream's failure state persists, so this single test also catches a failed table write.
    if (!out) return "writing the package failed (is the disk full?)";
    return {};
}

namespace {

// Hands size bytes from offset to use in pieces; false when the file ends or fails first.
bool ReadPieces(std::ifstream& in, std::uint64_t offset, std::uint64_t size, std::vector<char>& buffer,
                const pd::RangeUse& use)
{
    // Clearing comes first because an earlier read that reached the end leaves failbit and eofbit
    // set, and seekg then does nothing.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    while (size > 0) {
        // Each piece is at most the buffer's size: 2.5 MiB with a 1 MiB buffer arrives as 1 MiB, 1
        // MiB, then 0.5 MiB.
        const std::size_t want = size < buffer.size() ? static_cast<std::size_t>(size) : buffer.size();
        in.read(buffer.data(), static_cast<std::streamsize>(want));
        // A short read means the file ended or failed inside the range; pieces already handed to
        // use stay used.
        if (static_cast<std::size_t>(in.gcount()) != want) return false;
        use(reinterpret_cast<const unsigned char*>(buffer.data()), want);
        size -= want;
    }
    return true;
}

pd::RangeReader ReaderOf(std::ifstream& in, std::vector<char>& buffer)
{
    // The reader holds references, so in and buffer must outlive every call made through it.
    return [&in, &buffer](std::uint64_t offset, std::uint64_t size, const pd::RangeUse& use) {
        return ReadPieces(in, offset, size, buffer, use);
    };
}

std::string Unreadable(const PackageView& view, const std::string& part)
{
    return "cannot read " + Quoted(view.path) + ": it ended or failed inside " + part;
}

void CheckVersion1(const PackageView& view, std::ifstream& in, std::vector<char>& buffer, SealState& state)
{
    const unsigned char* d = view.directory.data();
    std::vector<pd::Digest> entries;
    if (!pd::ReadEntryDigests(d, ReaderOf(in, buffer), entries)) {
        state.readFault = Unreadable(view, "entry " + std::to_string(entries.size()));
        return;
    }
    // Version 1 compares a digest computed from the entry digests with the one stored in the tag.
    state.check = pd::SealDigest(d, entries) == pd::StoredDigest(d) ? pd::Check::Intact : pd::Check::Mismatch;
}

// Everything the stub checks, and then every entry, which it checks only
// when that entry is read.
void CheckVersion2(const PackageView& view, std::ifstream& in, std::vector<char>& buffer, SealState& state)
{
    const unsigned char* d = view.directory.data();
    const pd::TagV2 tag = pd::ReadTagV2(d);
    const std::uint32_t count = EntryCountOf(d);
    // Starting at Mismatch makes every early return for damage leave the check failed; only a full
    // pass reaches Intact.
    state.check = pd::Check::Mismatch;
    if (state.damage = pd::TagV2PlacementFault(tag, count, view.fileLength); !state.damage.empty()) return;
    // The tag must name the very directory the markers located, not just a placement that fits the
    // file.
    if (tag.directoryAt != view.placement.directory) {
        state.damage = "its digest names a directory at byte " + std::to_string(tag.directoryAt) +
                       ", not the one at byte " + std::to_string(view.placement.directory);
        return;
    }
    const pd::RangeReader read = ReaderOf(in, buffer);
    pd::Digest top{};
    std::vector<unsigned char> table;
    if (!pd::ReadTopDigest(tag, count, read, top, table)) {
        state.readFault = Unreadable(view, "the sealed image or the digest table");
        return;
    }
    // The top digest is checked before any entry, so a changed table is caught before entries are
    // compared against it.
    if (top != pd::StoredDigest(d)) {
        state.damage = "the program or its digest table does not match its digest";
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const ProductEntry e = EntryOf(d, i);
        pd::EntryHasher hasher;
        if (!read(e.offset, e.size, [&hasher](const unsigned char* bytes, std::size_t n) { hasher.Update(bytes, n); })) {
            state.readFault = Unreadable(view, "entry " + std::to_string(i));
            return;
        }
        const pd::Digest digest = hasher.Finish();
        // Entry i's stored digest lies at i * kTableEntrySize in the table. Entries are hashed in
        // index order, and the first mismatch ends the check.
        if (!std::equal(digest.begin(), digest.end(), table.begin() + std::ptrdiff_t(i) * pd::kTableEntrySize)) {
            state.damage = "entry " + std::to_string(i) + " (" + Quoted(e.name) + ") does not match its digest";
            return;
        }
    }
    state.check = pd::Check::Intact;
}

}  // namespace

SealState CheckSeal(const PackageView& view)
{
    const unsigned char* d = view.directory.data();
    SealState state;
    // Without a tag the default state, NoTag with no fault, is returned and nothing is read from
    // disk.
    if (!pd::CarriesTag(d)) return state;
    const std::uint32_t version = pd::TagVersion(d);
    if (version != pd::kVersion1 && version != pd::kVersion2) {
        state.check = pd::Check::UnknownVersion;
        return state;
    }
    // Only a directory the stub would accept addresses the file soundly.
    if (!ValidateDirectory(d, view.fileLength).empty()) {
        // This Mismatch carries no damage text, so callers fall back to their generic wording.
        state.check = pd::Check::Mismatch;
        return state;
    }
    std::ifstream in(view.path, std::ios::binary);
    if (!in.is_open()) {
        state.readFault = "cannot read " + Quoted(view.path) + ": it cannot be opened for reading";
        return state;
    }
    // One 1 MiB buffer serves every range read of this check.
    std::vector<char> buffer(1 << 20);
    if (version == pd::kVersion1) {
        CheckVersion1(view, in, buffer, state);
    } else {
        CheckVersion2(view, in, buffer, state);
    }
    return state;
}

void WriteSealListing(const PackageView& view, std::ostream& out)
{
    const SealState state = CheckSeal(view);
    out << "payload digest: ";
    // A read fault is reported before anything else, whatever state.check holds.
    if (!state.readFault.empty()) {
        out << "XXH3-128, not checked: " << state.readFault << '\n';
        return;
    }
    const std::string version = " (version " + std::to_string(pd::TagVersion(view.directory.data())) + ")";
    switch (state.check) {
    case pd::Check::NoTag: out << "none\n"; return;
    case pd::Check::Intact: out << "XXH3-128, valid" << version << '\n'; return;
    case pd::Check::Mismatch:
        out << "XXH3-128, invalid (" << (state.damage.empty() ? "the contents do not match it" : state.damage)
            << ")" << version << '\n';
        return;
    case pd::Check::UnknownVersion:
        out << "unknown version " << pd::TagVersion(view.directory.data()) << '\n';
        return;
    }
}

std::string SealFault(const PackageView& view)
{
    const SealState state = CheckSeal(view);
    if (!state.readFault.empty()) return state.readFault;
    // A package with no seal passes --verify just as an intact one does.
    if (state.check == pd::Check::Intact || state.check == pd::Check::NoTag) return {};
    // Specific damage text wins; otherwise FaultText describes the check from the directory.
    if (!state.damage.empty()) return "damaged package: " + state.damage;
    return "damaged package: " + pd::FaultText(state.check, view.directory.data());
}
