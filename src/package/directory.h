// The directory block: which product files the package holds and where each
// lies in the program file.
#pragma once

#include <cstdint>
#include <string>

struct ProductEntry {
    std::uint32_t offset = 0;  // from the start of the program file
    std::uint32_t size = 0;
    std::string name;          // as stored: no folder part, case kept
};

// Readers over the embedded directory block.
std::uint32_t EntryCount();
bool ExtractOptionFlag();
bool TermsFlag();
// Entry i, 0 <= i < EntryCount(); a slot past the last one reads as empty.
ProductEntry Entry(std::uint32_t i);
// Slot 0 still begins with the unmerged placeholder.
bool IsUnmergedStub();

// The same readers over any directory block (the builder reads files with them).
std::uint32_t EntryCountOf(const unsigned char* directoryBlock);
ProductEntry EntryOf(const unsigned char* directoryBlock, std::uint32_t i);
bool HoldsUnmergedPlaceholder(const unsigned char* directoryBlock);

// Checks what the program relies on before it writes any entry to disk: at most
// 100 entries, each inside a program file of the given length, each name
// terminated inside its field and usable as a plain file name in the work
// folder. Returns the first fault as a sentence, or empty when there is none.
std::string ValidateDirectory(const unsigned char* directoryBlock, std::uint64_t programFileLength);

// Why a stored name cannot be a file name in the work folder, or empty.
std::string EntryNameFault(const std::string& name);
