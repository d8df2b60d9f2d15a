#include "package/embedded_blocks.h"

#include <array>

#include "package/block_layout.h"

namespace {

using namespace block;

// The blocks are built at compile time from the marker texts, so the markers
// exist in the binary only inside the blocks themselves: the package builder
// finds each block by the one place its leading marker occurs.
template <std::size_t N>
constexpr void Put(std::array<unsigned char, N>& b, std::size_t at, const char* text, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) b[at + i] = static_cast<unsigned char>(text[i]);
}

constexpr std::array<unsigned char, kBrandingSize> MakeBrandingBlock()
{
    std::array<unsigned char, kBrandingSize> b{};
    Put(b, kBrandingMarkerAt, kBrandingMarker, kMarkerSize);
    Put(b, kBrandingTrailerAt, kBrandingMarker, kMarkerSize);
    b[kUseDefaultsAt] = 1;  // unmerged: built-in defaults, no checksum
    Put(b, kAltTitleAt, kUnmergedPlaceholder, kPlaceholderSize);
    return b;
}

constexpr std::array<unsigned char, kDirectorySize> MakeDirectoryBlock()
{
    std::array<unsigned char, kDirectorySize> b{};
    Put(b, kDirectoryMarkerAt, kDirectoryMarker, kMarkerSize);
    Put(b, kDirectoryTrailerAt, kDirectoryMarker, kMarkerSize);
    Put(b, SlotAt(0), kUnmergedPlaceholder, kPlaceholderSize);
    return b;
}

// Writable so that they land in .data, where the builder patches them.
constinit std::array<unsigned char, kBrandingSize> brandingBlockData = MakeBrandingBlock();
constinit std::array<unsigned char, kDirectorySize> directoryBlockData = MakeDirectoryBlock();

// Read through volatile pointers: the optimiser must not fold the unmerged
// initial values into the code, since the builder changes them in the file.
const unsigned char* volatile brandingBlockPointer = brandingBlockData.data();
const unsigned char* volatile directoryBlockPointer = directoryBlockData.data();

}  // namespace

const unsigned char* BrandingBlock()
{
    return brandingBlockPointer;
}

const unsigned char* DirectoryBlock()
{
    return directoryBlockPointer;
}

void UseBlocksForTesting(const unsigned char* branding, const unsigned char* directory)
{
    brandingBlockPointer = branding ? branding : brandingBlockData.data();
    directoryBlockPointer = directory ? directory : directoryBlockData.data();
}
