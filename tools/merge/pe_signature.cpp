#include "merge/pe_signature.h"

#include "package/block_layout.h"
#include "package/pe_header.h"

using block::ReadU32;

namespace {

constexpr std::size_t kFileHeaderSize = 20;         // behind the 4-byte "PE\0\0"
constexpr std::size_t kOptionalHeaderSizeAt = 16;   // in the file header
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::size_t kSecurityDirectory = 4;       // IMAGE_DIRECTORY_ENTRY_SECURITY
constexpr std::size_t kDirectoryEntrySize = 8;
// The table is a list of WIN_CERTIFICATE records, each at least its 8-byte
// header, starting on an 8-byte boundary.
constexpr std::uint32_t kCertificateHeaderSize = 8;

PeSignature Damaged(std::string fault)
{
    PeSignature s;
    s.state = PeSignatureState::Damaged;
    s.fault = std::move(fault);
    return s;
}

}  // namespace

PeSignature ReadPeSignature(const unsigned char* head, std::size_t headSize, std::uint64_t fileLength)
{
    if (headSize > kPeHeadBytes) headSize = kPeHeadBytes;
    if (headSize > fileLength) headSize = static_cast<std::size_t>(fileLength);
    // None: a DOS program, a file that only starts like one, or an MZ file
    // whose PE header lies past what any linker writes, or past the end.
    // Offsets below are std::uint64_t sums of 32-bit values: they cannot wrap.
    const std::optional<std::uint64_t> peAt = PeHeaderAt(head, headSize, kFileHeaderSize);
    if (!peAt) return {};
    const unsigned char* pe = head + *peAt;

    const std::uint64_t optionalAt = *peAt + 4 + kFileHeaderSize;
    const std::uint16_t optionalSize = PeU16(pe + 4 + kOptionalHeaderSizeAt);
    if (optionalAt + 2 > headSize || optionalSize < 2) return Damaged("the optional header is missing");
    const std::uint16_t magic = PeU16(head + optionalAt);
    std::uint64_t countAt = 0;  // NumberOfRvaAndSizes, followed by the directories
    if (magic == kPe32Magic) {
        countAt = 92;
    } else if (magic == kPe32PlusMagic) {
        countAt = 108;
    } else {
        return Damaged("the optional header's magic number " + std::to_string(magic) + " is unknown");
    }
    const std::uint64_t securityAt = countAt + 4 + kSecurityDirectory * kDirectoryEntrySize;
    if (optionalSize < countAt + 4 || optionalAt + countAt + 4 > headSize) {
        return Damaged("the optional header is too short to hold its data directories");
    }
    const std::uint32_t count = ReadU32(head + optionalAt + countAt);
    if (count <= kSecurityDirectory || optionalSize < securityAt + kDirectoryEntrySize) {
        PeSignature none;  // no security directory at all: nothing signed
        none.state = PeSignatureState::Unsigned;
        return none;
    }
    if (optionalAt + securityAt + kDirectoryEntrySize > headSize) {
        return Damaged("the security directory lies past the headers");
    }

    PeSignature s;
    s.tableOffset = ReadU32(head + optionalAt + securityAt);  // a file position, not an address
    s.tableSize = ReadU32(head + optionalAt + securityAt + 4);
    if (s.tableOffset == 0 && s.tableSize == 0) {
        s.state = PeSignatureState::Unsigned;
        return s;
    }
    const std::string where =
        "the certificate table at " + std::to_string(s.tableOffset) + " (" + std::to_string(s.tableSize) + " bytes)";
    if (s.tableOffset == 0 || s.tableOffset < optionalAt + optionalSize) {
        return Damaged(where + " overlaps the headers");
    }
    if (s.tableSize < kCertificateHeaderSize) return Damaged(where + " is too small to hold a certificate");
    if (std::uint64_t(s.tableOffset) + s.tableSize > fileLength) {
        return Damaged(where + " runs past the end of the file (" + std::to_string(fileLength) + " bytes)");
    }
    s.state = PeSignatureState::Signed;
    return s;
}

std::string DescribePeSignature(const PeSignature& s)
{
    switch (s.state) {
    case PeSignatureState::NotPe: return "not a Windows program";
    case PeSignatureState::Unsigned: return "none";
    case PeSignatureState::Signed:
        return "present (certificate table at " + std::to_string(s.tableOffset) + ", " +
               std::to_string(s.tableSize) + " bytes)";
    case PeSignatureState::Damaged: return "damaged (" + s.fault + ")";
    }
    return {};
}
