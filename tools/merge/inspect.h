// Reading a package (or a stub) back: its two blocks, for listing and for
// checking that the stub will accept it.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "merge/pe_signature.h"
#include "merge/stub_image.h"
#include "merge/stub_platform.h"

struct PackageView {
    std::string path;
    std::uint64_t fileLength = 0;
    BlockPlacement placement;
    std::vector<unsigned char> branding;   // the whole branding block
    std::vector<unsigned char> directory;  // the whole directory block
    // A signature added after merging lies behind the payload and changes
    // nothing the stub reads; it is reported, never held against the package.
    PeSignature signature;
    StubPlatform platform;  // what the stub is built for
};

// Finds and reads both blocks; why it could not, or empty.
std::string ReadPackageView(const std::string& path, PackageView& view);

// Line-oriented description: "key: value" lines, then one tab-separated line
// per entry. Control characters in texts are shown as \xNN.
void WriteListing(const PackageView& view, std::ostream& out);

// Why the stub would not show this package, or empty when it would: the
// branding check, a merged directory with entries, the directory's
// invariants, the seal, an index page with its product tag.
std::string VerifyFault(const PackageView& view);
