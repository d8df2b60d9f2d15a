// The directory readers over the block this program carries.
#include "package/block_layout.h"
#include "package/directory.h"
#include "package/embedded_blocks.h"

using namespace block;

// Each reader fetches DirectoryBlock() on every call. After UseBlocksForTesting swaps the block,
// the next call already reads the new bytes.
std::uint32_t EntryCount()
{
    return EntryCountOf(DirectoryBlock());
}

bool ExtractOptionFlag()
{
    // Any nonzero word counts as set.
    return ReadU32(DirectoryBlock() + kExtractOptionAt) != 0;
}

bool TermsFlag()
{
    return ReadU32(DirectoryBlock() + kTermsFlagAt) != 0;
}

ProductEntry Entry(std::uint32_t i)
{
    return EntryOf(DirectoryBlock(), i);
}

bool IsUnmergedStub()
{
    return HoldsUnmergedPlaceholder(DirectoryBlock());
}
