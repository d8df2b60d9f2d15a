// The branding block and the directory block as the stub carries them in its
// own initialised data. The package builder overwrites them in the file; the
// program only ever reads them, through one fixed pointer each.
#pragma once

const unsigned char* BrandingBlock();
const unsigned char* DirectoryBlock();

// Points both readers at other bytes (unit tests only); null restores the
// embedded blocks.
void UseBlocksForTesting(const unsigned char* branding, const unsigned char* directory);
