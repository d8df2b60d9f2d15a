// What the program file's seal says about the package before any of it is
// written out: the directory against the file, and the seal as far as it can
// be checked without reading the products.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/payload_digest.h"
#include "package/program_file.h"

class PackageCheck {
public:
    enum class Outcome {
        Sound,
        Damaged,     // Fault() says why, after "Damaged package: "
        ReadFailed,  // the file could not be read as far as the check needed
    };

    // Checks the directory block the program carries against its program
    // file: the directory's entries and names; a version 1 seal over every
    // entry (nothing less can be checked); a version 2 seal's placement, its
    // directory, image and table (a few hundred kilobytes, whatever the
    // products' size). Entries of a version 2 seal are checked as they are
    // copied, against EntryDigest.
    PackageCheck(const PackageFile& file, const unsigned char* directoryBlock);

    Outcome outcome() const { return outcome_; }
    const std::string& Fault() const { return fault_; }
    // The message to stop with, the program file being programFile; empty
    // when the package is sound.
    std::string StopText(const std::string& programFile) const;
    // What entry i's bytes must hash to while they are copied, or null when
    // nothing is left to check for it (no seal, or a version 1 seal checked
    // whole).
    const payload_digest::Digest* EntryDigest(std::uint32_t i) const
    {
        return i < table_.size() ? &table_[i] : nullptr;
    }

private:
    void CheckVersion1(const PackageFile& file, const unsigned char* directoryBlock);
    void CheckVersion2(const PackageFile& file, const unsigned char* directoryBlock);
    void Damage(std::string fault);

    Outcome outcome_ = Outcome::Sound;
    std::string fault_;
    std::vector<payload_digest::Digest> table_;
};

// The fault, after "Damaged package: ", of an entry whose bytes do not match
// their digest.
std::string EntryDigestFault(std::uint32_t i, const std::string& name);
