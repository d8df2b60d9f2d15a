#include "merge/payload_seal.h"

#include <fstream>

#include "merge/input_files.h"
#include "package/block_layout.h"
#include "package/directory.h"

using namespace block;
namespace pd = payload_digest;

void PrepareSeal(std::vector<unsigned char>& stub, const BlockPlacement& placement)
{
    pd::WriteTagHeader(stub.data() + placement.directory);
}

std::string WriteSeal(std::ostream& out, const std::vector<unsigned char>& stub, std::size_t directoryAt,
                      const std::vector<pd::Digest>& itemDigests)
{
    const pd::Digest seal = pd::SealDigest(stub.data() + directoryAt, itemDigests);
    out.seekp(static_cast<std::streamoff>(directoryAt + pd::kDigestAt));
    out.write(reinterpret_cast<const char*>(seal.data()), static_cast<std::streamsize>(seal.size()));
    if (!out) return "writing the package failed (is the disk full?)";
    return {};
}

SealState CheckSeal(const PackageView& view)
{
    const unsigned char* d = view.directory.data();
    SealState state;
    if (!pd::CarriesTag(d)) return state;
    if (pd::TagVersion(d) != pd::kVersion) {
        state.check = pd::Check::UnknownVersion;
        return state;
    }
    // Only a directory the stub would accept addresses the file soundly.
    if (!ValidateDirectory(d, view.fileLength).empty()) {
        state.check = pd::Check::Mismatch;
        return state;
    }
    std::ifstream in(view.path, std::ios::binary);
    if (!in.is_open()) {
        state.readFault = "cannot read " + Quoted(view.path) + ": it cannot be opened for reading";
        return state;
    }
    std::vector<char> buffer(1 << 20);
    std::vector<pd::Digest> entries;
    const std::uint32_t count = EntryCountOf(d);
    for (std::uint32_t i = 0; i < count; ++i) {
        const ProductEntry e = EntryOf(d, i);
        pd::EntryHasher hasher;
        in.clear();
        in.seekg(static_cast<std::streamoff>(e.offset));
        std::uint64_t left = e.size;
        while (left > 0) {
            const std::size_t want = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
            in.read(buffer.data(), static_cast<std::streamsize>(want));
            if (static_cast<std::size_t>(in.gcount()) != want) {
                state.readFault = "cannot read " + Quoted(view.path) + ": it ended or failed inside entry " +
                                  std::to_string(i);
                return state;
            }
            hasher.Update(reinterpret_cast<const unsigned char*>(buffer.data()), want);
            left -= want;
        }
        entries.push_back(hasher.Finish());
    }
    state.check = pd::SealDigest(d, entries) == pd::StoredDigest(d) ? pd::Check::Intact : pd::Check::Mismatch;
    return state;
}

void WriteSealListing(const PackageView& view, std::ostream& out)
{
    const SealState state = CheckSeal(view);
    out << "payload digest: ";
    if (!state.readFault.empty()) {
        out << "XXH3-128, not checked: " << state.readFault << '\n';
        return;
    }
    switch (state.check) {
    case pd::Check::NoTag: out << "none\n"; return;
    case pd::Check::Intact: out << "XXH3-128, valid\n"; return;
    case pd::Check::Mismatch: out << "XXH3-128, invalid (the contents do not match it)\n"; return;
    case pd::Check::UnknownVersion:
        out << "unknown version " << pd::TagVersion(view.directory.data()) << '\n';
        return;
    }
}

std::string SealFault(const PackageView& view)
{
    const SealState state = CheckSeal(view);
    if (!state.readFault.empty()) return state.readFault;
    if (state.check == pd::Check::Intact || state.check == pd::Check::NoTag) return {};
    return "damaged package: " + pd::FaultText(state.check, view.directory.data());
}
