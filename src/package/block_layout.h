// Byte layout of the two data blocks that the package builder fills inside the
// stub: the branding block and the directory block. Both hold unsigned 32-bit
// little-endian integers and NUL-terminated 8-bit texts at fixed offsets.
//
// Branding block (1224 bytes)          Directory block (10220 bytes)
//   offset  size  field                  offset  size   field
//   0       60    marker                 0       60     marker
//   60      4     use-defaults flag      60      4      entry count
//   64      4     reserved value         64      4      reserved value
//   68      4     reserved value         68      4      extract option flag
//   72      28    reserved bytes         72      4      terms flag
//   100     60    title                  76      84     reserved bytes
//   160     100   publisher name         160     10000  100 entry slots of 100
//   260     796   publisher link         10160   60     trailing marker
//   1056    4     checksum of 60..1055   10220          end
//   1060    60    trailing marker
//   1120    104   alternate title        Entry slot (100 bytes)
//   1224          end                      0     4      offset in the program file
//                                          4     4      size
//                                          8     92     name
//                                          100          end
//
// Every offset below is pinned to the one before it plus that field's size,
// so a field cannot be moved or resized without the map and the code agreeing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace block {

inline constexpr std::size_t kMarkerSize = 60;
inline constexpr std::size_t kU32Size = 4;

// The two markers differ only in their first character.
inline constexpr char kBrandingMarker[] = "dbaxr[ut095noosernf34985y9237yrjnlms84thzcne9hwjoelkm8u59843";
inline constexpr char kDirectoryMarker[] = "pmaxr[ut095noosernf34985y9237yrjnlms84thzcne9hwjoelkm8u59843";
static_assert(sizeof(kBrandingMarker) - 1 == kMarkerSize);
static_assert(sizeof(kDirectoryMarker) - 1 == kMarkerSize);

// ---- branding block -------------------------------------------------------
inline constexpr std::size_t kBrandingSize = 1224;
inline constexpr std::size_t kBrandingMarkerAt = 0;
inline constexpr std::size_t kUseDefaultsAt = 60;
inline constexpr std::size_t kReserved1At = 64;
inline constexpr std::size_t kReserved2At = 68;
inline constexpr std::size_t kReservedBytesAt = 72;
inline constexpr std::size_t kReservedBytesSize = 28;
inline constexpr std::size_t kTitleAt = 100;
inline constexpr std::size_t kTitleSize = 60;
inline constexpr std::size_t kPublisherNameAt = 160;
inline constexpr std::size_t kPublisherNameSize = 100;
inline constexpr std::size_t kPublisherLinkAt = 260;
inline constexpr std::size_t kPublisherLinkSize = 796;
inline constexpr std::size_t kChecksumAt = 1056;
inline constexpr std::size_t kBrandingTrailerAt = 1060;
inline constexpr std::size_t kAltTitleAt = 1120;
inline constexpr std::size_t kAltTitleSize = 104;

// The checksum covers +60 to +1055 as 249 integers.
inline constexpr std::size_t kChecksummedAt = kUseDefaultsAt;
inline constexpr std::size_t kChecksummedWords = 249;

static_assert(kBrandingMarkerAt == 0);
static_assert(kBrandingMarkerAt + kMarkerSize == kUseDefaultsAt);
static_assert(kUseDefaultsAt + kU32Size == kReserved1At);
static_assert(kReserved1At + kU32Size == kReserved2At);
static_assert(kReserved2At + kU32Size == kReservedBytesAt);
static_assert(kReservedBytesAt + kReservedBytesSize == kTitleAt);
static_assert(kTitleAt + kTitleSize == kPublisherNameAt);
static_assert(kPublisherNameAt + kPublisherNameSize == kPublisherLinkAt);
static_assert(kPublisherLinkAt + kPublisherLinkSize == kChecksumAt);
static_assert(kChecksumAt + kU32Size == kBrandingTrailerAt);
static_assert(kBrandingTrailerAt + kMarkerSize == kAltTitleAt);
static_assert(kAltTitleAt + kAltTitleSize == kBrandingSize);
static_assert(kChecksummedAt + kU32Size * kChecksummedWords == kChecksumAt);

// ---- directory block ------------------------------------------------------
inline constexpr std::size_t kDirectorySize = 10220;
inline constexpr std::size_t kDirectoryMarkerAt = 0;
inline constexpr std::size_t kEntryCountAt = 60;
inline constexpr std::size_t kDirReservedAt = 64;
inline constexpr std::size_t kExtractOptionAt = 68;
inline constexpr std::size_t kTermsFlagAt = 72;
inline constexpr std::size_t kDirReservedBytesAt = 76;
inline constexpr std::size_t kDirReservedBytesSize = 84;
inline constexpr std::size_t kSlotsAt = 160;
inline constexpr std::size_t kSlotCount = 100;
inline constexpr std::size_t kSlotSize = 100;
inline constexpr std::size_t kDirectoryTrailerAt = 10160;

// One slot: offset, size, name.
inline constexpr std::size_t kEntryOffsetAt = 0;
inline constexpr std::size_t kEntrySizeAt = 4;
inline constexpr std::size_t kEntryNameAt = 8;
inline constexpr std::size_t kEntryNameSize = 92;

static_assert(kDirectoryMarkerAt == 0);
static_assert(kDirectoryMarkerAt + kMarkerSize == kEntryCountAt);
static_assert(kEntryCountAt + kU32Size == kDirReservedAt);
static_assert(kDirReservedAt + kU32Size == kExtractOptionAt);
static_assert(kExtractOptionAt + kU32Size == kTermsFlagAt);
static_assert(kTermsFlagAt + kU32Size == kDirReservedBytesAt);
static_assert(kDirReservedBytesAt + kDirReservedBytesSize == kSlotsAt);
static_assert(kSlotsAt + kSlotCount * kSlotSize == kDirectoryTrailerAt);
static_assert(kDirectoryTrailerAt + kMarkerSize == kDirectorySize);

static_assert(kEntryOffsetAt == 0);
static_assert(kEntryOffsetAt + kU32Size == kEntrySizeAt);
static_assert(kEntrySizeAt + kU32Size == kEntryNameAt);
static_assert(kEntryNameAt + kEntryNameSize == kSlotSize);

// An unmerged stub carries these 50 bytes at the start of slot 0, and an
// alternate title beginning with the first five of them.
inline constexpr char kUnmergedPlaceholder[] = "12345678901234567890123456789012345678901234567890";
inline constexpr std::size_t kPlaceholderSize = 50;
static_assert(sizeof(kUnmergedPlaceholder) - 1 == kPlaceholderSize);
inline constexpr char kUnsetAltTitlePrefix[] = "12345";

inline constexpr std::size_t SlotAt(std::size_t i)
{
    return kSlotsAt + kSlotSize * i;
}

// ---- reading and writing fields ------------------------------------------
inline std::uint32_t ReadU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline void WriteU32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// A text field up to its first NUL, never past the field's end.
inline std::string ReadText(const unsigned char* p, std::size_t fieldSize)
{
    const void* nul = std::memchr(p, 0, fieldSize);
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - p) : fieldSize;
    return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace block
