// Building a package: a copy of the stub with its two blocks filled in and
// the product files appended behind it. Every failure comes back as a text;
// nothing here prints or exits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "merge/stub_image.h"

struct MergeItem {
    std::string name;  // stored in the directory
    std::string path;  // where the bytes come from
};

// What the branding and directory blocks should say.
struct PackageSettings {
    std::optional<std::string> title;
    std::optional<std::string> publisherName;
    std::optional<std::string> publisherLink;
    std::optional<std::string> altTitle;  // unset: the stub's own stays
    bool useDefaults = false;
    bool extractOption = false;
    bool terms = false;
};

struct MergeRequest {
    std::string stubPath;
    std::string outputPath;
    PackageSettings settings;
    std::vector<MergeItem> items;
};

// One directory entry to be: the stored name and the length of the file.
struct PlannedEntry {
    std::string name;
    std::uint64_t size = 0;
};

// Checks the settings and the entry names alone (no files): counts, name and
// text lengths, names unusable as file names, texts combined with use-defaults.
std::string CheckSettings(const PackageSettings& settings);
std::string CheckEntryName(const std::string& name);
std::string CheckEntryCount(std::size_t count);

// Every entry's file offset once the files are laid out behind a stub of the
// given length, or why they cannot be: offsets and sizes are 32-bit, so the
// whole package must stay below 4 GiB.
std::string LayOutEntries(std::uint64_t stubLength, const std::vector<PlannedEntry>& entries,
                          std::vector<std::uint32_t>& offsets);

// Why a stub cannot take a package: blocks not found exactly once, or already
// merged. Fills placement when it can.
std::string CheckStub(const std::vector<unsigned char>& stub, BlockPlacement& placement);

// Fills both blocks of an accepted stub in place, the checksum last.
void FillBlocks(std::vector<unsigned char>& stub, const BlockPlacement& placement, const PackageSettings& settings,
                const std::vector<PlannedEntry>& entries, const std::vector<std::uint32_t>& offsets);

struct MergeResult {
    std::string error;  // empty on success
    std::vector<std::string> warnings;
};

// Reads the stub and the items, and writes the package through a temporary
// file beside the output that is renamed into place. Refuses, before writing,
// an output that is the stub or an item and a package the stub would refuse
// (package_checks.h). On failure the temporary file is gone and an existing
// output is untouched.
MergeResult MergePackage(const MergeRequest& request);
