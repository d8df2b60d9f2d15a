// The payload digest on the builder's side: sealing a package as it is
// written, and checking a package's seal for --list and --verify.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "merge/inspect.h"
#include "package/payload_digest.h"

// Puts the tag (version 2: magic, version, the directory's and the table's
// places, the image's size) into the filled directory block of the stub; the
// digest follows once the items are written. tableAt is where the table will
// begin: right behind the last item.
void PrepareSeal(std::vector<unsigned char>& stub, const BlockPlacement& placement, std::uint32_t tableAt);

// Appends the table of the items' digests at out's position (behind the last
// item) and overwrites the tag's digest inside the written package: the top
// digest over the stub's image, as prepared, and that table.
std::string WriteSeal(std::ostream& out, const std::vector<unsigned char>& stub, std::size_t directoryAt,
                      const std::vector<payload_digest::Digest>& itemDigests);

// A package's seal, read back from its file: every part of it.
struct SealState {
    payload_digest::Check check = payload_digest::Check::NoTag;
    std::string readFault;  // the file could not be read to the end
    std::string damage;     // for Mismatch: which part, when known
};
SealState CheckSeal(const PackageView& view);

// "payload digest: ..." for the listing.
void WriteSealListing(const PackageView& view, std::ostream& out);

// Why --verify rejects the seal, or empty (no seal, or an intact one).
std::string SealFault(const PackageView& view);
