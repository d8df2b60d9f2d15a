// Arbitrary bytes as a branding block, a directory block and a whole package
// file: decoding, validation and the block finder must neither crash nor read
// outside what they were given.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "merge/stub_image.h"
#include "package/block_layout.h"
#include "package/branding.h"
#include "package/directory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<unsigned char> branding(block::kBrandingSize, 0);
    std::vector<unsigned char> directory(block::kDirectorySize, 0);
    std::memcpy(branding.data(), data, std::min(size, branding.size()));
    if (size > branding.size()) {
        std::memcpy(directory.data(), data + branding.size(), std::min(size - branding.size(), directory.size()));
    }

    BrandingValues values;
    DecodeBranding(branding.data(), values);

    const std::uint64_t fileLength = size;
    if (ValidateDirectory(directory.data(), fileLength).empty()) {
        // What the loader then relies on must hold.
        const std::uint32_t count = EntryCountOf(directory.data());
        for (std::uint32_t i = 0; i < count; ++i) {
            const ProductEntry e = EntryOf(directory.data(), i);
            if (std::uint64_t(e.offset) + e.size > fileLength) __builtin_trap();
            if (e.name.empty() || e.name.find_first_of("\\/:") != std::string::npos) __builtin_trap();
        }
    }
    for (std::uint32_t i = 0; i < 101; ++i) EntryOf(directory.data(), i);

    const std::vector<unsigned char> file(data, data + size);
    const MarkerHits hits = ScanMarkers(file);
    BlockPlacement placement;
    if (FindBlocks(hits, size, placement).empty()) {
        if (placement.branding + block::kBrandingSize > size) __builtin_trap();
        if (placement.directory + block::kDirectorySize > size) __builtin_trap();
    }
    PlaceStubBlocks(hits, size, placement);
    return 0;
}
