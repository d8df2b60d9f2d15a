/*
 * Tests the reader and the validator of the package directory block. The local Directory builder
 * lays out a zeroed block of kDirectorySize bytes, with an entry count and fixed slots each
 * holding an offset, a size and a fixed-width name. Reader tests point the reader at those bytes
 * with UseBlocksForTesting and reset it to nullptr at the end, so later tests read the embedded
 * block again, which is the unmerged stub with the marker at both ends. ValidateDirectory takes a
 * block and the file size and returns an empty string when it accepts, else a message naming the
 * entry and its fault.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "fake/fake_platform.h"
#include "package/block_layout.h"
#include "package/directory.h"
#include "package/embedded_blocks.h"

using namespace block;

namespace {

// Starts all zero, so a new one has a count of 0 and empty slots; the setters chain.
struct Directory {
    std::array<unsigned char, kDirectorySize> bytes{};

    Directory& Count(std::uint32_t n)
    {
        WriteU32(bytes.data() + kEntryCountAt, n);
        return *this;
    }
    Directory& Slot(std::size_t i, std::uint32_t offset, std::uint32_t size, const std::string& name)
    {
        unsigned char* slot = bytes.data() + SlotAt(i);
        WriteU32(slot + kEntryOffsetAt, offset);
        WriteU32(slot + kEntrySizeAt, size);
        // Clearing the field first lets a short name replace a longer one. The copy stops at
        // kEntryNameSize bytes, so a name that long is left with no zero byte.
        std::memset(slot + kEntryNameAt, 0, kEntryNameSize);
        std::memcpy(slot + kEntryNameAt, name.data(), std::min(name.size(), kEntryNameSize));
        return *this;
    }
};

}  // namespace

TEST(Directory, ReadsFlagsAndEntriesAsStored)
{
    Directory d;
    d.Count(2).Slot(0, 1000, 20, "Setup.EXE").Slot(1, 1020, 0, "readme");
    // Any nonzero value, here 7, reads as a set flag.
    WriteU32(d.bytes.data() + kExtractOptionAt, 7);
    WriteU32(d.bytes.data() + kTermsFlagAt, 0);
    UseBlocksForTesting(nullptr, d.bytes.data());
    EXPECT_EQ(EntryCount(), 2u);
    EXPECT_TRUE(ExtractOptionFlag());
    EXPECT_FALSE(TermsFlag());
    EXPECT_FALSE(IsUnmergedStub());
    const ProductEntry e = Entry(0);
    EXPECT_EQ(e.offset, 1000u);
    EXPECT_EQ(e.size, 20u);
    EXPECT_EQ(e.name, "Setup.EXE");
    EXPECT_EQ(Entry(1).name, "readme");
    EXPECT_EQ(Entry(100).name, "");  // past the last slot: empty, never out of the block
    UseBlocksForTesting(nullptr, nullptr);
}

TEST(Directory, EmbeddedBlockIsUnmerged)
{
    EXPECT_TRUE(IsUnmergedStub());
    EXPECT_EQ(EntryCount(), 0u);
    EXPECT_EQ(std::memcmp(DirectoryBlock(), kDirectoryMarker, kMarkerSize), 0);
    EXPECT_EQ(std::memcmp(DirectoryBlock() + kDirectoryTrailerAt, kDirectoryMarker, kMarkerSize), 0);
}

TEST(ValidateDirectory, AcceptsSoundDirectories)
{
    Directory d;
    EXPECT_EQ(ValidateDirectory(d.bytes.data(), 0), "");
    // Dots inside a name are allowed, a size of 0 is allowed, and slot 2 ends at 150 + 50 = 200,
    // exactly the file size.
    d.Count(3).Slot(0, 100, 50, "index.html").Slot(1, 150, 0, "empty.gif").Slot(2, 150, 50, "a..b");
    EXPECT_EQ(ValidateDirectory(d.bytes.data(), 200), "");
    // 100 is the largest accepted count; overlapping entries pass.
    d.Count(100);
    for (std::size_t i = 3; i < 100; ++i) d.Slot(i, 0, 200, "f" + std::to_string(i));
    EXPECT_EQ(ValidateDirectory(d.bytes.data(), 200), "");
}

TEST(ValidateDirectory, RefusesWhatWouldEscapeTheWorkFolderOrTheFile)
{
    struct Case {
        const char* why;
        std::uint32_t offset;
        std::uint32_t size;
        std::string name;
        // Text that must appear in the message, besides "entry 1".
        const char* fault;
    } cases[] = {
        {"past the end", 150, 51, "page.html", "past the end"},
        {"32-bit wrap-around", 0xFFFFFFF0u, 0x20, "page.html", "past the end"},
        {"empty name", 0, 1, "", "empty"},
        {"dot", 0, 1, ".", "names a folder"},
        {"dot dot", 0, 1, "..", "names a folder"},
        {"backslash", 0, 1, "..\\evil.exe", "path separator"},
        {"slash", 0, 1, "../evil.sh", "path separator"},
        {"colon", 0, 1, "C:evil.exe", "path separator"},
        {"stream", 0, 1, "page.html:stream", "path separator"},
        {"device", 0, 1, "CON", "device name"},
        {"device with extension", 0, 1, "nul.txt", "device name"},
        {"device any case", 0, 1, "Com1.html", "device name"},
        {"printer port", 0, 1, "lpt9", "device name"},
        {"device with trailing space", 0, 1, "AUX .gif", "device name"},
        {"control character", 0, 1, "bell\a.gif", "control character"},
        {"delete character", 0, 1, "rub\x7fout.gif", "control character"},
        {"wildcard", 0, 1, "what?.gif", "file names cannot hold"},
        {"pipe", 0, 1, "a|b.html", "file names cannot hold"},
    };
    for (const Case& c : cases) {
        Directory d;
        // Slot 0 is sound, so every fault must be blamed on entry 1. In the wrap case, 0xFFFFFFF0
        // + 0x20 wraps to 0x10 in 32 bits, which would look in range.
        d.Count(2).Slot(0, 0, 10, "fine.gif").Slot(1, c.offset, c.size, c.name);
        const std::string fault = ValidateDirectory(d.bytes.data(), 200);
        EXPECT_NE(fault.find("entry 1"), std::string::npos) << c.why << ": " << fault;
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.why << ": " << fault;
    }
}

TEST(ValidateDirectory, NotDevicesThoughTheyLookAlike)
{
    // Names that only resemble device names, by digit, missing digit or extra letters, are
    // accepted.
    for (const char* name : {"COM0", "COM10", "LPT", "console.txt", "nulls", "CONFIG.SYS", "auxiliary.pdf"}) {
        EXPECT_EQ(EntryNameFault(name), "") << name;
    }
}

TEST(ValidateDirectory, RefusesTooManyEntriesAndUnterminatedNames)
{
    Directory d;
    d.Count(101);
    EXPECT_NE(ValidateDirectory(d.bytes.data(), 1000).find("101 entries"), std::string::npos);

    Directory u;
    u.Count(1);
    // Fills the whole name field, leaving no terminating zero.
    std::memset(u.bytes.data() + SlotAt(0) + kEntryNameAt, 'a', kEntryNameSize);
    EXPECT_NE(ValidateDirectory(u.bytes.data(), 1000).find("not terminated"), std::string::npos);

    // Slots past the count are not looked at.
    Directory past;
    // Slot 1 breaks both the bounds and the name rules, yet passes because the count is 1.
    past.Count(1).Slot(0, 0, 1, "ok.gif").Slot(1, 0, 5000, "..");
    EXPECT_EQ(ValidateDirectory(past.bytes.data(), 10), "");
}
