// Building packages from a synthetic stub and reading every field back.
#include <filesystem>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "merge/inspect.h"
#include "merge/own_path.h"
#include "merge_fixture.h"
#include "package/branding.h"
#include "package/directory.h"
#include "package/payload_digest.h"

using namespace merge_test;
namespace fs = std::filesystem;

namespace {

// One expected package entry: the name the directory must carry and the exact bytes it must point
// at, in argument order.
struct Item {
    std::string name;
    std::string contents;
};

// The Read helpers take unsigned byte pointers; the pointer is valid only while the string is
// neither changed nor destroyed.
const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The bytes outside the two blocks, which a merge must not touch.
std::string OutsideBlocks(const std::string& image)
{
    // Only the stub's length is kept, which drops the items and digest table. The directory is
    // erased first, so kBrandingPos still points at the branding block only while that block lies
    // before the directory.
    std::string rest = image.substr(0, kStubLength);
    rest.erase(kDirectoryPos, kDirectorySize);
    rest.erase(kBrandingPos, kBrandingSize);
    return rest;
}

}  // namespace

// One merge using every text option and flag, then every field of both blocks, the digest tag, the
// table, the top digest and every entry are read back, and --verify must accept the result.
TEST_F(MergeTool, RoundTripKeepsEveryFieldAndEveryByte)
{
    // The items cover an HTML page, binary data with an embedded NUL and 0xff (hence the explicit
    // length 14), a mixed-case extension and an empty file.
    const std::vector<Item> items = {
        {"index.html", "<html>REPLACEPRODUCTS</html>"},
        {"Manual.pdf", std::string("%PDF\0binary\xff\x01", 14)},
        {"logo.GIF", "GIF89a"},
        {"empty.txt", ""},
    };
    const std::string index = File("index.html", items[0].contents);
    // Written under another name and given "Manual.pdf" through NAME=PATH, so the entry name must
    // come from the argument, not from the file.
    const std::string manual = File("manual-source.bin", items[1].contents);
    const std::string logo = File("logo.GIF", items[2].contents);
    const std::string empty = File("empty.txt", items[3].contents);

    ASSERT_EQ(Merge({"--title", "Field Guide", "--publisher", "Quillmark Press", "--link", "https://quill.example/",
                     "--alt-title", "Guide", "--terms", "--extract-option", index, "Manual.pdf=" + manual, logo,
                     empty}),
              kExitOk)
        << err;
    EXPECT_EQ(err, "");

    const std::string stub = SyntheticStub();
    const std::string image = ReadFileText(outPath);
    // The stub first, then each item's bytes back to back, then one table entry per item; here the
    // items add 28 + 14 + 6 + 0 = 48 bytes and the table adds 4 entries.
    std::size_t expectedLength = kStubLength;
    for (const Item& item : items) expectedLength += item.contents.size();
    // The table starts right after the last item's bytes.
    const std::size_t tableAt = expectedLength;
    expectedLength += items.size() * payload_digest::kTableEntrySize;
    ASSERT_EQ(image.size(), expectedLength);
    // Everything outside the branding and directory blocks must equal the stub byte for byte.
    EXPECT_EQ(OutsideBlocks(image), OutsideBlocks(stub));

    const unsigned char* b = Bytes(image) + kBrandingPos;
    BrandingValues values;
    ASSERT_TRUE(DecodeBranding(b, values));
    EXPECT_EQ(values.title, "Field Guide");
    EXPECT_EQ(values.publisherName, "Quillmark Press");
    EXPECT_EQ(values.publisherLink, "https://quill.example/");
    // The alternate title is read straight from its raw field.
    EXPECT_EQ(ReadText(b + kAltTitleAt, kAltTitleSize), "Guide");
    // Zero because --use-defaults was not given; the reserved fields and reserved bytes must keep
    // the stub's values.
    EXPECT_EQ(ReadU32(b + kUseDefaultsAt), 0u);
    EXPECT_EQ(ReadU32(b + kReserved1At), kStubReserved1);
    EXPECT_EQ(ReadU32(b + kReserved2At), kStubReserved2);
    EXPECT_EQ(image.compare(kBrandingPos + kReservedBytesAt, kReservedBytesSize, stub, kBrandingPos + kReservedBytesAt,
                            kReservedBytesSize),
              0);
    // The stub's leftover bytes behind each new text are gone.
    EXPECT_EQ(image.substr(kBrandingPos + kTitleAt + 11, kTitleSize - 11), std::string(kTitleSize - 11, '\0'));
    // 22 is the length of the link text, as 11 is of "Field Guide" above; the rest of each field
    // must be zero.
    EXPECT_EQ(image.substr(kBrandingPos + kPublisherLinkAt + 22, kPublisherLinkSize - 22),
              std::string(kPublisherLinkSize - 22, '\0'));
    // The marker at the block's trailer must still be there.
    EXPECT_EQ(image.compare(kBrandingPos + kBrandingTrailerAt, kMarkerSize, kBrandingMarker), 0);

    const unsigned char* d = Bytes(image) + kDirectoryPos;
    // Both are 1 because --extract-option and --terms were given.
    EXPECT_EQ(ReadU32(d + kExtractOptionAt), 1u);
    EXPECT_EQ(ReadU32(d + kTermsFlagAt), 1u);
    EXPECT_EQ(ReadU32(d + kDirReservedAt), kStubDirReserved);
    // The reserved bytes hold the payload digest's tag, version 2: where the
    // directory and the table lie, how long the stub's image is; the rest zero.
    EXPECT_EQ(image.compare(kDirectoryPos + payload_digest::kMagicAt, 8, "\x89LKSP\r\n\x1a"), 0);
    EXPECT_EQ(ReadU32(d + payload_digest::kVersionAt), 2u);
    // The tag records the directory's own position, the stub's image length (not the package's)
    // and where the table starts.
    EXPECT_EQ(ReadU32(d + payload_digest::kDirectoryAtAt), kDirectoryPos);
    EXPECT_EQ(ReadU32(d + payload_digest::kImageSizeAt), kStubLength);
    EXPECT_EQ(ReadU32(d + payload_digest::kTableAtAt), tableAt);
    EXPECT_EQ(image.substr(kDirectoryPos + payload_digest::kTagV2ReservedAt, payload_digest::kTagV2ReservedSize),
              std::string(payload_digest::kTagV2ReservedSize, '\0'));
    // The bytes, worked out again through the hash's own interface: the table
    // holds each item's canonical XXH3-128, the top digest covers the image
    // (its digest bytes as zero) and then the table.
    std::string table;
    // The table is rebuilt independently: 16 canonical (big-endian) bytes of XXH3-128 per item, in
    // entry order, with the empty item hashed too.
    for (const Item& item : items) {
        XXH128_canonical_t digest;
        XXH128_canonicalFromHash(&digest, XXH3_128bits(item.contents.data(), item.contents.size()));
        table.append(reinterpret_cast<const char*>(digest.digest), 16);
    }
    EXPECT_EQ(image.substr(tableAt), table);
    // The top digest covers the stub-length image plus the table, not the items' bytes, which
    // reach it only through their table entries.
    std::string covered = image.substr(0, kStubLength) + table;
    // The digest field is zeroed before hashing, since it cannot hold its own value.
    covered.replace(kDirectoryPos + payload_digest::kDigestAt, 16, 16, '\0');
    XXH128_canonical_t top;
    XXH128_canonicalFromHash(&top, XXH3_128bits(covered.data(), covered.size()));
    EXPECT_EQ(image.substr(kDirectoryPos + payload_digest::kDigestAt, 16),
              std::string(reinterpret_cast<const char*>(top.digest), 16));
    ASSERT_EQ(EntryCountOf(d), items.size());
    EXPECT_FALSE(HoldsUnmergedPlaceholder(d));
    // Entries must lie back to back from the end of the stub in argument order, so each offset is
    // the previous one plus its size.
    std::uint32_t at = kStubLength;
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        const ProductEntry e = EntryOf(d, i);
        EXPECT_EQ(e.name, items[i].name) << i;
        EXPECT_EQ(e.offset, at) << i;
        EXPECT_EQ(e.size, items[i].contents.size()) << i;
        EXPECT_EQ(image.substr(e.offset, e.size), items[i].contents) << i;
        // Slot 0 held the placeholder: nothing of it may show behind the name.
        const std::size_t nameAt = kDirectoryPos + SlotAt(i) + kEntryNameAt;
        EXPECT_EQ(image.substr(nameAt + e.name.size(), kEntryNameSize - e.name.size()),
                  std::string(kEntryNameSize - e.name.size(), '\0'))
            << i;
        at += e.size;
    }
    // An empty string means the directory passed every check against the image length.
    EXPECT_EQ(ValidateDirectory(d, image.size()), "");

    ASSERT_EQ(Run({"--verify", outPath}), kExitOk) << err;
    // A successful --verify prints exactly one "ok:" line naming the package.
    EXPECT_EQ(out, "ok: " + outPath + "\n");
}

// Three of the four items are the same two-byte file under different names; the bare argument
// takes the file's own name. Entries: 15 bytes for the index page, then three of 2, so 21 in all,
// with classes index page, help page, picture and product.
TEST_F(MergeTool, ListShowsBlocksFlagsAndEntries)
{
    const std::string index = File("index.html", "REPLACEPRODUCTS");
    const std::string setup = File("setup.exe", "MZ");
    ASSERT_EQ(Merge({"--title", "Atlas", "--publisher", "Pub", "--link", "http://p.example/", "--extract-option",
                     index, "Help.HTM=" + setup, "shot.jpg=" + setup, setup}),
              kExitOk)
        << err;

    ASSERT_EQ(Run({"--list", outPath}), kExitOk) << err;
    const std::size_t first = kStubLength;
    // The synthetic stub is no real program, hence the platform and signature lines; the alternate
    // title reads "unset" because --alt-title was not given.
    EXPECT_EQ(out, "file: " + outPath + "\n" + "length: " +
                       std::to_string(kStubLength + 21 + 4 * payload_digest::kTableEntrySize) + "\n" +
                       "platform: unknown (neither a Windows nor a Linux program)\n"
                       "signature: not a Windows program\n"
                       "branding block: " + std::to_string(kBrandingPos) + "\n" +
                       "directory block: " + std::to_string(kDirectoryPos) + "\n" +
                       "title: Atlas\n"
                       "alternate title: unset\n"
                       "publisher name: Pub\n"
                       "publisher link: http://p.example/\n"
                       "use-defaults: 0\n"
                       "extract option: 1\n"
                       "terms: 0\n"
                       "checksum: valid\n"
                       "state: merged\n"
                       "entry count: 4\n"
                       "directory: valid\n"
                       "payload digest: XXH3-128, valid (version 2)\n" +
                       "entry\t0\t" + std::to_string(first) + "\t15\tindex page\tindex.html\n" +
                       "entry\t1\t" + std::to_string(first + 15) + "\t2\thelp page\tHelp.HTM\n" +
                       "entry\t2\t" + std::to_string(first + 17) + "\t2\tpicture\tshot.jpg\n" +
                       "entry\t3\t" + std::to_string(first + 19) + "\t2\tproduct\tsetup.exe\n");
}

// The stub itself lists as unmerged, with use-defaults 1, no checksum and no entry lines, and
// --verify refuses it.
TEST_F(MergeTool, ListOfAnUnmergedStubSaysSo)
{
    ASSERT_EQ(Run({"--list", stubPath}), kExitOk) << err;
    EXPECT_NE(out.find("use-defaults: 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("checksum: not used\n"), std::string::npos) << out;
    EXPECT_NE(out.find("state: unmerged stub\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("entry\t"), std::string::npos) << out;

    EXPECT_EQ(Run({"--verify", stubPath}), kExitFailed);
    EXPECT_NE(err.find("not merged"), std::string::npos) << err;
}

// With --use-defaults only the flag is written: the texts and checksum stay as in the stub, the
// directory flags stay 0, and the result still verifies.
TEST_F(MergeTool, UseDefaultsWritesTheFlagAndLeavesTextsAndChecksum)
{
    const std::string index = File("index.html", "<p>REPLACEPRODUCTS</p>");
    ASSERT_EQ(Merge({"--use-defaults", index}), kExitOk) << err;

    const std::string stub = SyntheticStub();
    const std::string image = ReadFileText(outPath);
    const unsigned char* b = Bytes(image) + kBrandingPos;
    EXPECT_EQ(ReadU32(b + kUseDefaultsAt), 1u);
    // Everything of the branding block but the flag is as the stub has it.
    EXPECT_EQ(image.compare(kBrandingPos + kReserved1At, kBrandingSize - kReserved1At, stub,
                            kBrandingPos + kReserved1At, kBrandingSize - kReserved1At),
              0);
    EXPECT_EQ(ReadU32(Bytes(image) + kDirectoryPos + kExtractOptionAt), 0u);
    EXPECT_EQ(ReadU32(Bytes(image) + kDirectoryPos + kTermsFlagAt), 0u);

    BrandingValues values;
    ASSERT_TRUE(DecodeBranding(b, values));
    EXPECT_EQ(values.publisherName, kDefaultPublisherName);
    EXPECT_EQ(values.title, "");

    ASSERT_EQ(Run({"--list", outPath}), kExitOk);
    EXPECT_NE(out.find("checksum: not used\n"), std::string::npos) << out;
    EXPECT_EQ(Run({"--verify", outPath}), kExitOk) << err;
}

// With no text options the title, publisher name and link decode as empty.
TEST_F(MergeTool, WithoutTextsTheFieldsAreEmptyAndSealed)
{
    // No --alt-title: the stub's own (unset) alternate title stays byte for byte.
    const std::string index = File("index.html", kIndexPage);
    const std::string item = File("readme", "text");
    ASSERT_EQ(Merge({index, item}), kExitOk) << err;
    EXPECT_EQ(err, "");
    const std::string image = ReadFileText(outPath);
    const unsigned char* b = Bytes(image) + kBrandingPos;
    EXPECT_EQ(image.substr(kBrandingPos + kAltTitleAt, kAltTitleSize),
              SyntheticStub().substr(kBrandingPos + kAltTitleAt, kAltTitleSize));
    BrandingValues values;
    ASSERT_TRUE(DecodeBranding(b, values));
    EXPECT_EQ(values.title, "");
    EXPECT_EQ(values.publisherName, "");
    EXPECT_EQ(values.publisherLink, "");
}

// Names whose product names coincide, after the extension is dropped and '+' is read as a space,
// are only warned about: the merge still succeeds.
TEST_F(MergeTool, WarnsAboutNamesThatHideOneAnother)
{
    const std::string a = File("a.bin", "a");
    const std::string index = File("index.html", kIndexPage);
    ASSERT_EQ(Merge({index, "Manual.pdf=" + a, "Manual.exe=" + a, "Big+Book.txt=" + a, "Big Book.pdf=" + a}), kExitOk)
        << err;
    EXPECT_NE(err.find("\"Manual.pdf\" and \"Manual.exe\" share the product name \"Manual\""), std::string::npos)
        << err;
    EXPECT_NE(err.find("\"Big+Book.txt\" and \"Big Book.pdf\" share the product name \"Big Book\""),
              std::string::npos)
        << err;
}

// An existing output is replaced; outside Windows the package takes the stub's permission bits.
TEST_F(MergeTool, ReplacesAnExistingOutputAndTakesTheStubMode)
{
    WriteFileText(outPath, "an older package");
    std::error_code error;
    fs::permissions(stubPath, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, error);
    ASSERT_FALSE(error);
    const std::string item = File("index.html", kIndexPage);
    ASSERT_EQ(Merge({item}), kExitOk) << err;
    // One item gives the stub, the page's bytes and one table entry.
    EXPECT_EQ(ReadFileText(outPath).size(), kStubLength + std::strlen(kIndexPage) + payload_digest::kTableEntrySize);
#ifndef _WIN32
    EXPECT_EQ(fs::status(outPath).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
#endif
    // Nothing is left beside it.
    std::size_t files = 0;
    // Exactly the stub, the item and the package are counted as regular files, so no other regular
    // file is left in the root.
    for (const auto& entry : fs::directory_iterator(fake.Root())) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3u);  // stub, item, package
}

// Without a stub argument the tool looks next to itself; with nothing there it refuses, names the
// path it tried and writes no output.
TEST_F(MergeTool, DefaultStubIsTheOneBesideTheTool)
{
#ifdef _WIN32
    const std::string beside = Path("larkspan.exe");
#else
    const std::string beside = Path("larkspan");
#endif
    EXPECT_EQ(StubBesideTool(toolPath), beside);
    // An empty tool path gives an empty stub path.
    EXPECT_EQ(StubBesideTool(""), "");
    const std::string item = File("index.html", kIndexPage);
    EXPECT_EQ(Run({"-o", outPath, item}), kExitRefused);  // nothing there yet
    EXPECT_NE(err.find(beside), std::string::npos) << err;
    EXPECT_FALSE(FileExists(outPath));

    WriteFileText(beside, SyntheticStub());
    ASSERT_EQ(Run({"-o", outPath, item}), kExitOk) << err;
    EXPECT_EQ(Run({"--verify", outPath}), kExitOk) << err;
}

TEST(MergeOwnPath, IsTheRunningProgram)
{
    const std::string self = OwnExecutablePath();
    EXPECT_FALSE(self.empty());
    // The path must be the same as the platform's module file name.
    EXPECT_EQ(self, NativePlatform().GetModuleFileName());
}

// The name is split off only at the first '=' and only when no path separator comes before it;
// otherwise the name is the last path component. A leading '=' is not split, and "name=" gives an
// empty path.
TEST(MergeItemArgument, SplitsAtTheFirstEqualsOnlyBeforeAnySeparator)
{
    struct Case {
        const char* argument;
        const char* name;
        const char* path;
    } cases[] = {
        {"index.html", "index.html", "index.html"},
        {"pages/index.html", "index.html", "pages/index.html"},
        {"Manual.pdf=build/out/manual.pdf", "Manual.pdf", "build/out/manual.pdf"},
        {"a=b=c", "a", "b=c"},
        {"./a=b.txt", "a=b.txt", "./a=b.txt"},
        {"dir/x=y", "x=y", "dir/x=y"},
        {"=file", "=file", "=file"},
        {"name=", "name", ""},
#ifdef _WIN32
        {"C:\\docs\\a=b.txt", "a=b.txt", "C:\\docs\\a=b.txt"},
        {"C:a=b", "a=b", "C:a=b"},
        {"docs\\guide.htm", "guide.htm", "docs\\guide.htm"},
#endif
    };
    for (const Case& c : cases) {
        const MergeItem item = ItemFromArgument(c.argument);
        EXPECT_EQ(item.name, c.name) << c.argument;
        EXPECT_EQ(item.path, c.path) << c.argument;
    }
}

// The help text must state the NAME=PATH rule and show the "./a=b.txt" way of keeping an '=' in a
// name.
TEST_F(MergeTool, HelpDescribesTheItemRule)
{
    ASSERT_EQ(Run({"--help"}), kExitOk);
    EXPECT_NE(out.find("NAME=PATH"), std::string::npos);
    EXPECT_NE(out.find("./a=b.txt"), std::string::npos);
    EXPECT_EQ(err, "");
}
