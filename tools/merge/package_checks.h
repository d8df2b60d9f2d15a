// What the builder checks beyond the blocks: that the stub will show the
// package (an index page with its product tag, names the work folder can hold
// apart, product names the form shows as stored), that the output overwrites
// none of the publisher's files, and what will not work as the publisher
// thinks. Every fault comes back as a sentence; nothing here prints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "merge/merge.h"
#include "merge/stub_platform.h"
#include "package/branding.h"

// One entry of a package, wherever its bytes lie: an item file about to be
// merged, or a stretch of a package file being verified.
struct CheckedEntry {
    std::string name;          // as stored
    std::string path;          // the file its bytes are read from
    std::uint64_t offset = 0;  // where they begin in that file
    std::uint64_t size = 0;
};

// Why writing the output would destroy the stub or an item: the output is the
// same file (by any name or link). Empty when it is none of them.
std::string OutputOverwritesInput(const MergeRequest& request);

// The branding values as the running stub fills them into the index page:
// an empty title has become the built-in one.
BrandingValues ShownBranding(const unsigned char* brandingBlock);

// Why the stub would stop before showing its page: no entry named exactly
// index.html or index.htm, or an index page in which the stub finds no
// product tag. Reads the index pages.
std::string IndexPageFault(const std::vector<CheckedEntry>& entries, const BrandingValues& branding);

// Everything the builder refuses in a package about to be written: an index
// page fault, two names that are one file in the work folder (equal, or equal
// ignoring letter case for a Windows stub), a product name the browser would
// show and submit as another text.
std::string PackageRefusal(const std::vector<CheckedEntry>& entries, const StubPlatform& platform,
                           const BrandingValues& branding);

// For --verify: the index page fault of a package file, its entries read
// from its directory block (which must already be valid).
std::string StartFault(const std::string& packagePath, const unsigned char* brandingBlock,
                       const unsigned char* directoryBlock);

// One line each, naming the file: products that share a product name, a
// package without products, a Windows package not named .exe, a page that
// refers to a file the stub keeps as a product or to one not in the package,
// a branding tag whose text was not given.
std::vector<std::string> PackageWarnings(const std::vector<CheckedEntry>& entries, const StubPlatform& platform,
                                         const PackageSettings& settings, const std::string& outputPath);
