// The payload digest sealed the first way (one digest over the directory and
// every entry), at loading and at activation: a sealed package damaged
// anywhere the program reads is refused, and nothing of it is left written; a
// package without the seal loads as it always did, damage and all.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "package/block_layout.h"
#include "package/payload_digest.h"
#include "package_scene.h"

using testpkg::Scene;
using testpkg::StopBox;
using testpkg::TestPackage;
namespace pd = payload_digest;

namespace {

const std::string kIndexPage = "<html><body>ZEL_REPLACE_EBOOKNAME REPLACEPRODUCTS</body></html>";
const std::string kNoMatch = "Damaged package: its contents do not match the digest it was built with";

// Slot 0 index.html, 1 guide.html, 2 pic.jpg, 3 Setup.exe (a product, which
// loading leaves in the program file).
TestPackage FourEntries()
{
    TestPackage package;
    package.Add("index.html", kIndexPage)
        .Add("guide.html", "<p>a guide</p>")
        .Add("pic.jpg", std::string("\xff\xd8\x00jpeg", 7))
        .Add("Setup.exe", "MZ a program");
    return package;
}

// Flips the low bit of byte k of entry i in the program file.
void FlipInEntry(TestPackage& p, std::uint32_t i, std::uint32_t k)
{
    p.MutableFileBytes()[p.EntryOffset(i) + k] ^= 1;
}

void FlipInDirectory(TestPackage& p, std::size_t at)
{
    p.MutableDirectory()[at] ^= 1;
}

void FillReserved(TestPackage& p, unsigned char (*byte)(std::size_t))
{
    for (std::size_t k = 0; k < block::kDirReservedBytesSize; ++k) {
        p.MutableDirectory()[block::kDirReservedBytesAt + k] = byte(k);
    }
}

}  // namespace

TEST(PayloadDigest, LoadingRefusesADamagedSealedPackageAndLeavesNothing)
{
    struct Case {
        const char* what;
        std::function<void(TestPackage&)> change;  // done to the sealed package
        std::string message;                       // empty: loads
    } cases[] = {
        {"sealed and intact", [](TestPackage&) {}, ""},
        {"a byte of the index page", [](TestPackage& p) { FlipInEntry(p, 0, 20); }, kNoMatch},
        {"a byte of a page", [](TestPackage& p) { FlipInEntry(p, 1, 0); }, kNoMatch},
        {"the last byte of a picture", [](TestPackage& p) { FlipInEntry(p, 2, 6); }, kNoMatch},
        {"a byte of a product, which loading does not write", [](TestPackage& p) { FlipInEntry(p, 3, 5); },
         kNoMatch},
        {"a name in the directory", [](TestPackage& p) { FlipInDirectory(p, block::SlotAt(1) + block::kEntryNameAt); },
         kNoMatch},
        {"an entry's size in the directory",
         [](TestPackage& p) { FlipInDirectory(p, block::SlotAt(1) + block::kEntrySizeAt); }, kNoMatch},
        {"the extract option flag", [](TestPackage& p) { FlipInDirectory(p, block::kExtractOptionAt); }, kNoMatch},
        {"an unused slot", [](TestPackage& p) { FlipInDirectory(p, block::SlotAt(99) + 50); }, kNoMatch},
        {"a reserved byte behind the tag", [](TestPackage& p) { FlipInDirectory(p, pd::kTagEnd + 3); }, kNoMatch},
        {"the stored digest", [](TestPackage& p) { FlipInDirectory(p, pd::kDigestAt + 15); }, kNoMatch},
        {"the magic and version with a zero digest, as stray bytes might hold them",
         [](TestPackage& p) {
             FillReserved(p, [](std::size_t) -> unsigned char { return 0; });
             pd::WriteTagHeader(p.MutableDirectory());
         },
         kNoMatch},
        {"a digest of another version",
         [](TestPackage& p) { block::WriteU32(p.MutableDirectory() + pd::kVersionAt, 3); },
         "Damaged package: its digest has version 3, which this program cannot check"},
        // Without the tag nothing is checked: the damaged page is written as before.
        {"zeroed reserved bytes, a page damaged",
         [](TestPackage& p) {
             FillReserved(p, [](std::size_t) -> unsigned char { return 0; });
             FlipInEntry(p, 1, 0);
         },
         ""},
        {"other bytes where the tag goes, a picture damaged",
         [](TestPackage& p) {
             FillReserved(p, [](std::size_t k) { return static_cast<unsigned char>(0x40 + k); });
             FlipInEntry(p, 2, 6);
         },
         ""},
        {"the magic one byte short of a tag, a page damaged",
         [](TestPackage& p) {
             FlipInDirectory(p, pd::kMagicAt + 7);
             FlipInEntry(p, 1, 0);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        TestPackage package = FourEntries();
        package.Seal();
        c.change(package);
        const bool loaded = scene.Load(package);
        if (c.message.empty()) {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(scene.OnlyBox(), "0 boxes");
            EXPECT_EQ(scene.WorkFiles(), (std::set<std::string>{"index.html", "guide.html", "pic.jpg"}));
            // What the file holds is what is written, damaged or not.
            EXPECT_EQ(ReadFileText(scene.Work("pic.jpg")),
                      package.FileBytes().substr(package.EntryOffset(2), package.EntrySize(2)));
        } else {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(scene.OnlyBox(), StopBox(c.message));
            EXPECT_TRUE(scene.WorkFiles().empty());
            EXPECT_EQ(scene.app.indexPagePath, "");
        }
    }
}

// The seal is checked while the files are written: when it is broken, its
// message is the only one, whatever else went wrong on the way, and the files
// already written are taken back.
TEST(PayloadDigest, ABrokenSealComesBeforeEveryOtherFault)
{
    struct Case {
        const char* what;
        std::function<void(TestPackage&, Scene&)> change;  // besides a flipped page byte
    } cases[] = {
        {"nothing else", [](TestPackage&, Scene&) {}},
        {"an index page without the product tag",
         [](TestPackage& p, Scene&) {
             p.MutableFileBytes().replace(p.FileBytes().find("REPLACEPRODUCTS"), 7, "REPLACE");
         }},
        {"a picture that cannot be written",
         [](TestPackage&, Scene& scene) {
             scene.fake.FailWhen(FakePlatform::Op::CreateFile,
                                 [](const std::string& path) { return path.find("pic.jpg") != std::string::npos; });
         }},
        {"an index page that cannot be written",
         [](TestPackage&, Scene& scene) {
             scene.fake.FailWhen(FakePlatform::Op::WriteFile,
                                 [](const std::string& bytes) { return bytes.find("<body>") != std::string::npos; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        TestPackage package = FourEntries();
        package.Seal();
        FlipInEntry(package, 1, 0);
        c.change(package, scene);
        EXPECT_FALSE(scene.Load(package));
        EXPECT_EQ(scene.OnlyBox(), StopBox(kNoMatch));
        EXPECT_TRUE(scene.WorkFiles().empty());
        EXPECT_EQ(scene.app.indexPagePath, "");
    }
}

// A payload of many windows, sealed the first way (one digest over every
// entry): damage anywhere is found before anything is written, and an intact
// package loads whole.
TEST(PayloadDigest, ALargeSealedPackageIsCheckedWhole)
{
    constexpr std::uint32_t kPages = 30;
    constexpr std::size_t kPageSize = 96 * 1024;  // 30 pages: about 2.8 MiB
    const auto large = [] {
        TestPackage package;
        package.Add("index.html", kIndexPage);
        for (std::uint32_t i = 1; i <= kPages; ++i) {
            package.Add("page" + std::to_string(i) + ".html", std::string(kPageSize, static_cast<char>('a' + i % 26)));
        }
        package.Add("Setup.exe", std::string(kPageSize, 'M'));
        package.Seal();
        return package;
    };
    const auto checkAlone = [](const TestPackage& package) {
        const std::string& file = package.FileBytes();
        const pd::RangeReader inMemory = [&file](std::uint64_t offset, std::uint64_t size, const pd::RangeUse& use) {
            use(reinterpret_cast<const unsigned char*>(file.data()) + offset, static_cast<std::size_t>(size));
            return true;
        };
        std::vector<pd::Digest> digests;
        if (!pd::ReadEntryDigests(package.Directory(), inMemory, digests)) return pd::Check::NoTag;
        return pd::SealDigest(package.Directory(), digests) == pd::StoredDigest(package.Directory())
                   ? pd::Check::Intact
                   : pd::Check::Mismatch;
    };
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> flips = {
        {0, 20}, {1, 0}, {kPages / 2, kPageSize / 2}, {kPages, kPageSize - 1}, {kPages + 1, kPageSize - 1}};
    for (const auto& [entry, at] : flips) {
        SCOPED_TRACE("entry " + std::to_string(entry) + ", byte " + std::to_string(at));
        Scene scene;
        TestPackage package = large();
        FlipInEntry(package, entry, at);
        EXPECT_EQ(checkAlone(package), pd::Check::Mismatch);
        EXPECT_FALSE(scene.Load(package));
        EXPECT_EQ(scene.OnlyBox(), StopBox(kNoMatch));
        EXPECT_TRUE(scene.WorkFiles().empty());
    }
    Scene scene;
    TestPackage package = large();
    EXPECT_EQ(checkAlone(package), pd::Check::Intact);
    ASSERT_TRUE(scene.Load(package));
    EXPECT_EQ(scene.OnlyBox(), "0 boxes");
    EXPECT_EQ(scene.WorkFiles().size(), kPages + 1);
    EXPECT_EQ(ReadFileText(scene.Work("page30.html")), std::string(kPageSize, static_cast<char>('a' + 30 % 26)));
}

// A package damaged on disk after it was loaded: the product is checked with
// the whole package as the file holds it now, before its copy is written or
// the user is asked where to save it.
TEST(PayloadDigest, ActivationAndExtractionCheckThePackageAsTheFileHoldsItNow)
{
    Scene scene;
    TestPackage package = FourEntries();
    package.Seal();
    ASSERT_TRUE(scene.Load(package));
    const std::set<std::string> loaded = scene.WorkFiles();

    FlipInEntry(package, 3, 5);
    package.WriteProgramFile(scene.fake);
    EXPECT_EQ(scene.app.ExtractProduct("Setup", false), "");
    EXPECT_EQ(scene.OnlyBox(), StopBox(kNoMatch));
    EXPECT_EQ(scene.WorkFiles(), loaded);

    // Extraction: no question, no dialog, no file.
    scene.ui.boxes.clear();
    const std::string chosen = scene.fake.Root() + "saved.exe";
    scene.ui.answers = {IdYes};
    scene.ui.savePaths = {chosen};
    EXPECT_EQ(scene.app.ExtractProduct("Setup", true), "");
    EXPECT_EQ(scene.OnlyBox(), StopBox(kNoMatch));
    EXPECT_FALSE(FileExists(chosen));
    EXPECT_FALSE(FileExists(chosen + ".partial"));
    EXPECT_EQ(scene.WorkFiles(), loaded);

    // Damage elsewhere refuses this product too: the digest covers the whole.
    FlipInEntry(package, 3, 5);
    FlipInEntry(package, 1, 0);
    package.WriteProgramFile(scene.fake);
    scene.ui.boxes.clear();
    EXPECT_EQ(scene.app.ExtractProduct("Setup", false), "");
    EXPECT_EQ(scene.OnlyBox(), StopBox(kNoMatch));

    // Mended, the product is written as usual.
    FlipInEntry(package, 1, 0);
    package.WriteProgramFile(scene.fake);
    scene.ui.boxes.clear();
    EXPECT_EQ(scene.app.ExtractProduct("Setup", false), scene.Work("Setup.exe"));
    EXPECT_EQ(scene.OnlyBox(), "0 boxes");
    EXPECT_EQ(ReadFileText(scene.Work("Setup.exe")), "MZ a program");
}
