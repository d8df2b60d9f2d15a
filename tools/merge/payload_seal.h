// The payload digest on the builder's side: sealing a package as it is
// written, and checking a package's seal for --list and --verify.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "merge/inspect.h"
#include "package/payload_digest.h"

// Puts the tag's magic and version into the filled directory block; the
// digest follows once the items are written.
void PrepareSeal(std::vector<unsigned char>& stub, const BlockPlacement& placement);

// Overwrites the digest inside the written package (out is positioned
// anywhere): the seal over the stub's directory block, as prepared, and the
// digests of the items as they were copied.
std::string WriteSeal(std::ostream& out, const std::vector<unsigned char>& stub, std::size_t directoryAt,
                      const std::vector<payload_digest::Digest>& itemDigests);

// A package's seal, read back from its file.
struct SealState {
    payload_digest::Check check = payload_digest::Check::NoTag;
    std::string readFault;  // the file could not be read to the end
};
SealState CheckSeal(const PackageView& view);

// "payload digest: ..." for the listing.
void WriteSealListing(const PackageView& view, std::ostream& out);

// Why --verify rejects the seal, or empty (no seal, or an intact one).
std::string SealFault(const PackageView& view);
