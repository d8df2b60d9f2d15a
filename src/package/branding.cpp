/*
 * Checks and decodes the branding block that the builder patches into the program.
 * BrandingChecksum folds a fixed range of 32-bit words into one value. DecodeBranding uses that
 * checksum only when the use-defaults word is zero. In that case it fills the publisher name, the
 * publisher link and the title from fixed text fields.
 */
#include "package/branding.h"

#include "package/block_layout.h"

using namespace block;

std::uint32_t BrandingChecksum(const unsigned char* brandingBlock)
{
    std::uint32_t a = 0x19CBCED3u;
    for (std::uint32_t i = 0; i < kChecksummedWords; ++i) {
        // Word i is weighted by i + 17, so reordered words change the sum. Word 0 counts 17 times
        // and word 1 counts 18 times. The sum wraps modulo 2^32.
        a += (i + 17) * ReadU32(brandingBlock + kChecksummedAt + 4 * i);
    }
    // Cannot overflow: (2^32 / 9717) * 8123 + 9716 * 51 + 289397 < 2^32.
    return (a / 9717u) * 8123u + (a % 9717u) * 51u + 289397u;
}

bool DecodeBranding(const unsigned char* b, BrandingValues& values)
{
    if (ReadU32(b + kUseDefaultsAt) != 0) {
        values.publisherName = kDefaultPublisherName;
        values.publisherLink = kDefaultPublisherAddress;
        values.title.clear();
        return true;
    }
    // The checksum is compared before any field is written, so values stays untouched when this
    // returns false.
    if (BrandingChecksum(b) != ReadU32(b + kChecksumAt)) return false;

    values.publisherName = ReadText(b + kPublisherNameAt, kPublisherNameSize);
    values.publisherLink = ReadText(b + kPublisherLinkAt, kPublisherLinkSize);
    values.title = ReadText(b + kTitleAt, kTitleSize);
    std::string alternate = ReadText(b + kAltTitleAt, kAltTitleSize);
    if (alternate.starts_with(kUnsetAltTitlePrefix)) alternate.clear();
    // An alternate title that starts with the unset prefix was cleared above, so the title stays
    // empty.
    if (values.title.empty()) values.title = alternate;
    return true;
}
