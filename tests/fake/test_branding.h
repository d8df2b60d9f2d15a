// Branding blocks for tests, built the way the package builder writes them.
#pragma once

#include <array>
#include <cstring>

#include "package/block_layout.h"
#include "package/branding.h"

namespace testbranding {

using BrandingBytes = std::array<unsigned char, block::kBrandingSize>;

// Both markers, everything else zero (use-defaults flag clear).
inline BrandingBytes ZeroBlock()
{
    BrandingBytes b{};
    std::memcpy(b.data(), block::kBrandingMarker, block::kMarkerSize);
    std::memcpy(b.data() + block::kBrandingTrailerAt, block::kBrandingMarker, block::kMarkerSize);
    return b;
}

inline void PutText(BrandingBytes& b, std::size_t at, const char* text)
{
    std::memcpy(b.data() + at, text, std::strlen(text) + 1);
}

inline void Seal(BrandingBytes& b)
{
    block::WriteU32(b.data() + block::kChecksumAt, BrandingChecksum(b.data()));
}

// A block in use with these texts and a valid checksum.
inline BrandingBytes SealedBlock(const char* title, const char* alternate = "",
                                 const char* publisher = "Quillmark Press",
                                 const char* link = "https://quillmark.example/")
{
    BrandingBytes b = ZeroBlock();
    PutText(b, block::kTitleAt, title);
    PutText(b, block::kPublisherNameAt, publisher);
    PutText(b, block::kPublisherLinkAt, link);
    PutText(b, block::kAltTitleAt, alternate);
    Seal(b);
    return b;
}

}  // namespace testbranding
