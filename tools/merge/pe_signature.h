// Whether a Windows program file carries an Authenticode signature: the
// certificate table that the optional header's security data directory
// points at. Signing puts that table behind everything else in the file, so a
// package signed after merging keeps its payload where the stub looks for it;
// a stub signed before merging has its signature broken by the merge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How much of a file's beginning holds every header this reads, for any
// header a linker writes; a file whose headers lie further in is reported as
// damaged rather than read further.
inline constexpr std::size_t kPeHeadBytes = 64 * 1024;

enum class PeSignatureState {
    NotPe,     // no MZ and PE headers: not a Windows program (a Linux stub)
    Unsigned,  // a Windows program whose security directory is empty
    Signed,    // the security directory names a table inside the file
    Damaged,   // the headers or the security directory cannot be right
};

struct PeSignature {
    PeSignatureState state = PeSignatureState::NotPe;
    std::uint32_t tableOffset = 0;  // file position of the certificate table
    std::uint32_t tableSize = 0;
    std::string fault;  // for Damaged: what is wrong
};

// head: the first bytes of the file (at most kPeHeadBytes are looked at);
// fileLength: the whole file's length. Reads nothing outside head, whatever
// the header values say.
PeSignature ReadPeSignature(const unsigned char* head, std::size_t headSize, std::uint64_t fileLength);

// For listings: "none", "present (certificate table at O, S bytes)",
// "damaged (...)", or "not a Windows program".
std::string DescribePeSignature(const PeSignature& signature);
