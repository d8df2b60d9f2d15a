// --list and --verify on good, spoiled and foreign files, and finding the
// blocks in files read in chunks.
#include <functional>

#include "merge/stub_image.h"
#include "merge_fixture.h"
#include "package/payload_digest.h"

using namespace merge_test;

namespace {

struct Spoil {
    const char* what;
    std::function<void(std::string& image)> change;
    int verifyCode;
    const char* verifyMessage;  // part of standard error; empty when it passes
    const char* listLine;       // a line --list must print
};

// Maps an offset inside the branding block to its offset in the package file. A merge leaves the
// stub's bytes at their places, which --list confirms in APackageInsideAPackage. For example,
// kTitleAt lands at 1000 + kTitleAt because kBrandingPos is kHead, 1000.
std::size_t BrandingField(std::size_t at)
{
    return kBrandingPos + at;
}

// The same mapping for the directory block, which starts at kDirectoryPos, that is 1000 +
// kBrandingSize + 333.
std::size_t DirectoryField(std::size_t at)
{
    return kDirectoryPos + at;
}

// The --verify message for a change that lies in the stub's image or in the digest table but not
// in any product file's bytes. Several cases below share it, so it is kept in one place.
constexpr char kImageDamaged[] = "damaged package: the program or its digest table does not match its digest";

}  // namespace

TEST_F(MergeTool, VerifyAndListOnSpoiledPackages)
{
    // The index page carries REPLACEPRODUCTS, so the merge accepts it as entry 0.
    const std::string index = File("index.html", "<html>REPLACEPRODUCTS</html>");
    const std::string tool = File("tool.exe", "MZ....");
    // Entries are stored in argument order: index.html is entry 0 and tool.exe is entry 1. The
    // cases below rely on that numbering, for example in "entry 1: \"tool.exe\"".
    ASSERT_EQ(Merge({"--title", "Atlas", "--publisher", "Pub", "--alt-title", "Alt", index, tool}), kExitOk) << err;
    // Kept unchanged; each case works on its own copy, so no spoil leaks into the next case.
    const std::string good = ReadFileText(outPath);

    // Layout the cases rely on: product bytes begin right after the stub at kStubLength, and the
    // digest table closes the file with one kTableEntrySize record per entry. So s.size() - 2 *
    // kTableEntrySize - 1 is the last byte of tool.exe, and s.back() is the table's last byte.
    const std::vector<Spoil> spoils = {
        {"nothing changed", [](std::string&) {}, kExitOk, "", "checksum: valid"},
        {"a title byte", [](std::string& s) { s[BrandingField(kTitleAt)] = 'B'; }, kExitFailed,
         "the branding check fails", "checksum: invalid (stored "},
        {"a reserved byte", [](std::string& s) { s[BrandingField(kReservedBytesAt + 3)] ^= 1; }, kExitFailed,
         "the branding check fails", "checksum: invalid (stored "},
        {"the last byte of the link field",
         [](std::string& s) { s[BrandingField(kPublisherLinkAt + kPublisherLinkSize - 1)] = 'z'; }, kExitFailed,
         "the branding check fails", "checksum: invalid (stored "},
        // Outside the branding checksum, but inside the stub's image, which
        // the payload digest covers.
        {"the alternate title", [](std::string& s) { s[BrandingField(kAltTitleAt)] = 'Z'; }, kExitFailed,
         kImageDamaged, "alternate title: Zlt"},
        {"use-defaults over a wrong checksum",
         [](std::string& s) {
             // With use-defaults set, --list reports the branding checksum as not used, so the
             // wrong checksum alone is no fault. Setting this flag and changing the title still
             // alter the stub's image, which the payload digest catches.
             SetU32(s, BrandingField(kUseDefaultsAt), 1);
             // The same title change that fails the branding check in the second case.
             s[BrandingField(kTitleAt)] = 'B';
         },
         kExitFailed, kImageDamaged, "checksum: not used"},
        {"a byte of the stub's code", [](std::string& s) { s[17] ^= 1; }, kExitFailed, kImageDamaged,
         "payload digest: XXH3-128, invalid"},
        {"101 entries", [](std::string& s) { SetU32(s, DirectoryField(kEntryCountAt), 101); }, kExitFailed,
         "lists 101 entries, more than 100", "directory: fault: the directory lists 101 entries, more than 100"},
        {"count of 2^32 - 1", [](std::string& s) { SetU32(s, DirectoryField(kEntryCountAt), 0xFFFFFFFF); },
         kExitFailed, "more than 100", "entry count: 4294967295"},
        {"an entry past the end",
         [](std::string& s) { SetU32(s, DirectoryField(SlotAt(1) + kEntrySizeAt), 0xFFFFFFF0); }, kExitFailed,
         "entry 1: \"tool.exe\" reaches byte", "directory: fault: entry 1: \"tool.exe\" reaches byte"},
        {"a name without its NUL",
         [](std::string& s) { s.replace(DirectoryField(SlotAt(1) + kEntryNameAt), kEntryNameSize, kEntryNameSize, 'n'); },
         kExitFailed, "entry 1: the name is not terminated", "directory: fault: entry 1: the name is not terminated"},
        {"a name with a separator",
         [](std::string& s) { s[DirectoryField(SlotAt(0) + kEntryNameAt + 2)] = '/'; }, kExitFailed,
         "contains a path separator", "\tin/ex.html"},
        {"a name with a newline", [](std::string& s) { s[DirectoryField(SlotAt(1) + kEntryNameAt + 4)] = '\n'; },
         kExitFailed, "entry 1: the name contains a control character", "entry\t1\t"},
        {"no entries", [](std::string& s) { SetU32(s, DirectoryField(kEntryCountAt), 0); }, kExitFailed,
         "there are no product files", "entry count: 0"},
        {"nothing changed: the payload digest", [](std::string&) {}, kExitOk, "",
         "payload digest: XXH3-128, valid (version 2)\n"},
        {"a payload byte", [](std::string& s) { s[kStubLength + 3] ^= 1; }, kExitFailed,
         "damaged package: entry 0 (\"index.html\") does not match its digest",
         "payload digest: XXH3-128, invalid (entry 0 (\"index.html\") does not match its digest) (version 2)\n"},
        {"the last product byte", [](std::string& s) { s[s.size() - 2 * payload_digest::kTableEntrySize - 1] ^= 0x80; },
         kExitFailed, "damaged package: entry 1 (\"tool.exe\") does not match its digest",
         "payload digest: XXH3-128, invalid"},
        {"the digest table's last byte", [](std::string& s) { s.back() ^= 0x80; }, kExitFailed, kImageDamaged,
         "payload digest: XXH3-128, invalid"},
        {"the terms flag", [](std::string& s) { s[DirectoryField(kTermsFlagAt)] ^= 1; }, kExitFailed, kImageDamaged,
         "payload digest: XXH3-128, invalid"},
        {"the stored digest", [](std::string& s) { s[DirectoryField(payload_digest::kDigestAt + 7)] ^= 1; },
         kExitFailed, kImageDamaged, "payload digest: XXH3-128, invalid"},
        {"the table placed past the end",
         [](std::string& s) { SetU32(s, DirectoryField(payload_digest::kTableAtAt), static_cast<std::uint32_t>(s.size() - 16)); },
         kExitFailed, "damaged package: its digest table reaches byte", "payload digest: XXH3-128, invalid (its digest table"},
        {"the table's place wrapping round",
         [](std::string& s) { SetU32(s, DirectoryField(payload_digest::kTableAtAt), 0xFFFFFFF0u); }, kExitFailed,
         "damaged package: its digest table reaches byte 4294967312, past the end", "payload digest: XXH3-128, invalid"},
        {"a digest of another version", [](std::string& s) { SetU32(s, DirectoryField(payload_digest::kVersionAt), 3); },
         kExitFailed, "damaged package: its digest has version 3, which this program cannot check",
         "payload digest: unknown version 3\n"},
        {"the tag zeroed, a payload byte changed",
         [](std::string& s) {
             // With the directory's reserved bytes zeroed, --list expects "payload digest: none".
             // --verify is still expected to exit OK although the next line changes a payload
             // byte, so the digest is checked only when those bytes hold its tag.
             s.replace(DirectoryField(kDirReservedBytesAt), kDirReservedBytesSize, kDirReservedBytesSize, '\0');
             // kStubLength + 3 is the fourth byte of entry 0, index.html, the same byte as in the
             // "a payload byte" case.
             s[kStubLength + 3] ^= 1;
         },
         kExitOk, "", "payload digest: none\n"},
        {"the placeholder back in slot 0",
         [](std::string& s) { s.replace(DirectoryField(SlotAt(0)), kPlaceholderSize, kUnmergedPlaceholder); },
         kExitFailed, "not merged", "state: unmerged stub"},
    };
    for (const Spoil& spoil : spoils) {
        // Labels any failure with the case's name, since all cases run inside one test.
        SCOPED_TRACE(spoil.what);
        std::string image = good;
        spoil.change(image);
        // The tool reads the package from disk, so the spoiled copy replaces the merged output at
        // outPath.
        WriteFileText(outPath, image);

        EXPECT_EQ(Run({"--verify", outPath}), spoil.verifyCode);
        // A passing --verify must write nothing at all to standard error, not merely lack a
        // message.
        if (spoil.verifyCode == kExitOk) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(spoil.verifyMessage), std::string::npos) << err;
        }

        // --list must succeed on every spoiled image. Faults appear as lines of its output, such
        // as "directory: fault: ...", rather than as a failing exit code.
        ASSERT_EQ(Run({"--list", outPath}), kExitOk) << err;
        EXPECT_NE(out.find(spoil.listLine), std::string::npos) << out;
        // Never more entry lines than slots, and a newline in a name stays inside its line.
        std::size_t lines = 0;
        // Counts occurrences of "entry\t". Searching from at + 1 steps past the hit just found, so
        // each line is counted once.
        for (std::size_t at = out.find("entry\t"); at != std::string::npos; at = out.find("entry\t", at + 1)) ++lines;
        // This holds even when the count field claims 101 or 4294967295 entries: the listing stops
        // at the slots the block has.
        EXPECT_LE(lines, kSlotCount);
        // The newline case puts '\n' at byte 4 of "tool.exe", giving "tool\nexe". If --list
        // printed names raw, "tool\n" would appear in its output, so the name must be shown in an
        // escaped form.
        EXPECT_EQ(out.find("tool\n"), std::string::npos) << out;
    }
}

TEST_F(MergeTool, InspectingWhatIsNoPackage)
{
    // A missing file is a failed inspection (kExitFailed), not a refused command line.
    EXPECT_EQ(Run({"--verify", Path("absent.pkg")}), kExitFailed);
    EXPECT_NE(err.find("no such file"), std::string::npos) << err;
    EXPECT_EQ(Run({"--list", Path("absent.pkg")}), kExitFailed);

    // 5000 'x' bytes hold neither marker, so the search for the branding block fails first.
    const std::string text = File("notes.txt", std::string(5000, 'x'));
    EXPECT_EQ(Run({"--list", text}), kExitFailed);
    EXPECT_NE(err.find("is not a package: no branding block found"), std::string::npos) << err;

    // A block cut short at the end of the file is no block.
    const std::string cut = File("cut.bin", SyntheticStub().substr(0, kDirectoryPos + kDirectorySize - 1));
    // The branding block is whole but the directory block lacks its last byte. That is one short
    // of its trailer's end, so only the directory is reported as not found.
    EXPECT_EQ(Run({"--verify", cut}), kExitFailed);
    EXPECT_NE(err.find("no directory block found"), std::string::npos) << err;

    // Errors in the arguments themselves exit with kExitRefused, as distinct from kExitFailed for
    // a bad package.
    EXPECT_EQ(Run({"--verify"}), kExitRefused);
    EXPECT_NE(err.find("--verify needs a value"), std::string::npos) << err;
    // --list and --verify together are refused, even though each has its value.
    EXPECT_EQ(Run({"--list", "a", "--verify", "b"}), kExitRefused);
}

TEST_F(MergeTool, APackageInsideAPackage)
{
    // The inner package's markers lie in the outer one's payload: the outer
    // blocks are the ones in front, and neither can be merged again.
    const std::string index = File("index.html", kIndexPage);
    ASSERT_EQ(Merge({"--title", "Inner", index}), kExitOk) << err;
    // The next merge overwrites outPath, so the inner package is first copied to a path of its
    // own.
    const std::string inner = Path("inner.pkg");
    WriteFileText(inner, ReadFileText(outPath));

    // The inner package becomes entry 1, so a second set of branding and directory markers now
    // lies in the payload behind kStubLength.
    ASSERT_EQ(Merge({"--title", "Outer", index, inner}), kExitOk) << err;
    ASSERT_EQ(Run({"--list", outPath}), kExitOk) << err;
    EXPECT_NE(out.find("title: Outer\n"), std::string::npos) << out;
    // The reported branding block is the one at kBrandingPos, 1000, in front. The inner one's
    // markers, further on, do not displace it.
    EXPECT_NE(out.find("branding block: " + std::to_string(kBrandingPos) + "\n"), std::string::npos) << out;
    // --verify passes despite the extra markers, because the outer blocks are the ones checked.
    EXPECT_EQ(Run({"--verify", outPath}), kExitOk) << err;

    const std::string outer = Path("outer.pkg");
    WriteFileText(outer, ReadFileText(outPath));
    // The outer package, offered as a stub, is refused as already merged, and no output file is
    // created.
    EXPECT_EQ(Run({"-o", Path("again.pkg"), "--stub", outer, index}), kExitRefused);
    EXPECT_NE(err.find("already merged"), std::string::npos) << err;
    EXPECT_FALSE(FileExists(Path("again.pkg")));
}

// ScanMarkers has a stream form, which the existing comment describes as reading in chunks with
// seams, and an in-memory form. Both must report every marker's offset in ascending order.
TEST(MergeMarkers, ChunkedScanFindsMarkersAcrossEverySeam)
{
    // The seams the existing comments name lie at multiples of kMiB. The file is 3 MiB plus 100
    // bytes, so it ends 100 bytes into a fourth stretch.
    constexpr std::size_t kMiB = 1 << 20;
    std::string bytes(3 * kMiB + 100, '.');
    // Ending right at the first seam and starting right behind it, across the
    // second seam, starting at the first carried byte of the third, at the very end.
    const std::vector<std::uint64_t> branding = {kMiB, 2 * kMiB - 30, 3 * kMiB + 100 - kMarkerSize};
    // 5 is a marker near the very start. kMiB - kMarkerSize puts the marker's last byte just
    // before the first seam.
    const std::vector<std::uint64_t> directory = {5, kMiB - kMarkerSize, 3 * kMiB - 59};
    for (std::uint64_t at : branding) Put(bytes, at, kBrandingMarker, kMarkerSize);
    for (std::uint64_t at : directory) Put(bytes, at, kDirectoryMarker, kMarkerSize);

    std::istringstream in(bytes);
    MarkerHits hits;
    // The stream form returns whether reading succeeded and fills hits through its argument.
    ASSERT_TRUE(ScanMarkers(in, hits));
    EXPECT_EQ(hits.branding, branding);
    EXPECT_EQ(hits.directory, directory);

    // The in-memory form returns its hits directly. It must agree with the chunked scan position
    // for position.
    const MarkerHits inMemory = ScanMarkers(std::vector<unsigned char>(bytes.begin(), bytes.end()));
    EXPECT_EQ(inMemory.branding, hits.branding);
    EXPECT_EQ(inMemory.directory, hits.directory);
}
