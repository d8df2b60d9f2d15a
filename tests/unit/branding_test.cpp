/*
 * Tests the branding block: its checksum, how DecodeBranding picks the title and publisher fields,
 * which byte ranges the checksum protects, how ReadBranding reacts to a good or broken block, and
 * what the embedded stub block holds. Most blocks come from SealedBlock, which these tests show
 * passes DecodeBranding until a covered byte changes. UseBlocksForTesting points the block reader
 * at a local buffer and is reset to nullptr before any assertion can return.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "app/user_messages.h"
#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "fake/test_branding.h"
#include "framework/application.h"
#include "package/block_layout.h"
#include "package/branding.h"
#include "package/embedded_blocks.h"
#include "res/resource_strings.h"

using namespace block;

using namespace testbranding;

// Each case zeroes a block and sets one 32-bit word in the checksummed range, so the expected sums
// pin how every word position contributes.
TEST(BrandingChecksum, KnownValues)
{
    struct Case {
        std::size_t word;
        std::uint32_t value;
        std::uint32_t expected;
    } cases[] = {
        {0, 0, 362165986u},             // all 249 words zero
        {1, 1, 362166904u},             // only the reserved value at +64
        {248, 0xFFFFFFFFu, 362152471u}, // only the last word
    };
    for (const Case& c : cases) {
        BrandingBytes b{};
        // Words are 4 bytes apart, so word 248, the last of 249, starts at kChecksummedAt + 992.
        WriteU32(b.data() + kChecksummedAt + 4 * c.word, c.value);
        EXPECT_EQ(BrandingChecksum(b.data()), c.expected) << "word " << c.word;
    }
}

// With the defaults flag set, decoding succeeds despite a wrong checksum and yields the default
// publisher fields and an empty title.
TEST(DecodeBranding, UseDefaultsIgnoresTextsAndChecksum)
{
    BrandingBytes b = SealedBlock("Atlas", "");
    WriteU32(b.data() + kUseDefaultsAt, 1);
    WriteU32(b.data() + kChecksumAt, 12345);  // wrong, and never looked at
    BrandingValues v;
    ASSERT_TRUE(DecodeBranding(b.data(), v));
    EXPECT_EQ(v.publisherName, "Fernhollow");
    EXPECT_EQ(v.publisherLink, "https://fernhollow.example/");
    EXPECT_EQ(v.title, "");
}

// A non-empty title is used as is; otherwise the alternate is used, unless it starts with "12345",
// in which case the title is empty.
TEST(DecodeBranding, TitleChoice)
{
    struct Case {
        const char* title;
        const char* alternate;
        const char* expected;
    } cases[] = {
        {"Atlas", "Other", "Atlas"},      // a title wins whatever the alternate holds
        {"", "12345", ""},                // the unmerged alternate counts as empty
        {"", "12345 and more", ""},
        {"", "1234", "1234"},             // shorter than the prefix: a real title
        {"", "Second Name", "Second Name"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        BrandingBytes b = SealedBlock(c.title, c.alternate);
        BrandingValues v;
        ASSERT_TRUE(DecodeBranding(b.data(), v)) << c.title << "/" << c.alternate;
        EXPECT_EQ(v.title, c.expected) << c.title << "/" << c.alternate;
        EXPECT_EQ(v.publisherName, "Quillmark Press");
        EXPECT_EQ(v.publisherLink, "https://quillmark.example/");
    }
}

// Each case XORs one byte with a nonzero mask, so it always changes; decoding must fail exactly
// where that byte is covered.
TEST(DecodeBranding, WhatTheChecksumCovers)
{
    struct Case {
        std::size_t at;
        bool passes;
    } cases[] = {
        {kReserved1At, false},
        {kReservedBytesAt + 3, false},
        {kTitleAt + 40, false},          // behind the title's NUL, still covered
        {kPublisherLinkAt + 700, false},
        {kChecksumAt - 1, false},
        {kAltTitleAt, true},             // the alternate title is not covered
        {kBrandingMarkerAt + 5, true},   // nor are the markers
        {kBrandingTrailerAt + 59, true},
    };
    for (const Case& c : cases) {
        BrandingBytes b = SealedBlock("Atlas", "Alt");
        // A fresh block per case keeps each change the only difference from a sealed block.
        b[c.at] ^= 0x5A;
        BrandingValues v;
        EXPECT_EQ(DecodeBranding(b.data(), v), c.passes) << "changed byte +" << c.at;
    }
}

TEST(ReadBranding, FailureShowsMessageCaptionedEbookAndExitsWithOne)
{
    FakePlatform fake;
    HeadlessBackend ui;
    AfxSetAppName(kAppTitleString);
    BrandingBytes b = SealedBlock("Atlas", "");
    // Flipping one bit of the publisher name breaks the checksum without touching the markers.
    b[kPublisherNameAt + 2] ^= 1;
    UseBlocksForTesting(b.data(), nullptr);
    int exitCode = -1;
    // The exit arrives as a FakeExit exception, caught to read its code.
    try {
        ReadBranding(ShowStopMessage);
    } catch (const FakeExit& e) {
        exitCode = e.code;
    }
    // Reset before the assertions, since an ASSERT returns early and would leave the reader
    // pointing at this local buffer.
    UseBlocksForTesting(nullptr, nullptr);
    EXPECT_EQ(exitCode, 1);
    const auto boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Branding check failure (software corrupted)");
    EXPECT_EQ(boxes[0].caption, "Ebook");
    EXPECT_EQ(boxes[0].style, unsigned(MbOk | MbIconStop));
}

TEST(ReadBranding, GoodBlockFillsTheBrandingValues)
{
    FakePlatform fake;
    HeadlessBackend ui;
    BrandingBytes b = SealedBlock("Atlas", "");
    UseBlocksForTesting(b.data(), nullptr);
    ReadBranding(ShowStopMessage);
    UseBlocksForTesting(nullptr, nullptr);
    EXPECT_EQ(brandingValues.title, "Atlas");
    EXPECT_EQ(brandingValues.publisherName, "Quillmark Press");
    EXPECT_TRUE(ui.Boxes().empty());
}

// The compiled-in stub has the marker at its start and trailer and the defaults flag set, so it
// decodes to the defaults.
TEST(EmbeddedBlocks, UnmergedStubUsesDefaults)
{
    const unsigned char* b = BrandingBlock();
    EXPECT_EQ(std::memcmp(b, kBrandingMarker, kMarkerSize), 0);
    EXPECT_EQ(std::memcmp(b + kBrandingTrailerAt, kBrandingMarker, kMarkerSize), 0);
    EXPECT_EQ(ReadU32(b + kUseDefaultsAt), 1u);
    EXPECT_EQ(std::memcmp(b + kAltTitleAt, "12345", 5), 0);
}
