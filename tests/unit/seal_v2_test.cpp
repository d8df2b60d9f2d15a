// The digest as the builder writes it now: one per entry in a table, and a top
// digest over the stub's image and that table. Loading checks the image and
// the table, then each page and picture as it is copied; a product is checked
// only when it is chosen, while it is copied, and is never opened or saved
// when it does not match. Packages sealed the first way still load.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "package/block_layout.h"
#include "package/package_check.h"
#include "package/payload_digest.h"
#include "package/write_whole_file.h"
#include "package_scene.h"

using testpkg::Scene;
using testpkg::StopBox;
using testpkg::TestPackage;
namespace pd = payload_digest;

namespace {

const std::string kIndexPage = "<html><body>ZEL_REPLACE_EBOOKNAME REPLACEPRODUCTS</body></html>";
const std::string kImageDamaged = "Damaged package: its contents do not match the digest it was built with";

// A stub long enough to hold the directory block. Slot 0 index.html, 1
// guide.html, 2 pic.jpg, 3 Setup.exe (a product).
TestPackage SealedFour()
{
    TestPackage package(TestPackage::kSealedDirectoryAt + block::kDirectorySize + 300);
    package.Add("index.html", kIndexPage)
        .Add("guide.html", "<p>a guide</p>")
        .Add("pic.jpg", std::string("\xff\xd8\x00jpeg", 7))
        .Add("Setup.exe", "MZ a program");
    package.SealV2();
    return package;
}

void FlipInEntry(TestPackage& p, std::uint32_t i, std::uint32_t k)
{
    p.MutableFileBytes()[p.EntryOffset(i) + k] ^= 1;
}

std::string EntryDamaged(std::uint32_t i, const std::string& name)
{
    return "Damaged package: entry " + std::to_string(i) + " (\"" + name + "\") does not match its digest";
}

// Where the sealed block lies in the program file.
std::size_t InFileDirectory(std::size_t at)
{
    return TestPackage::kSealedDirectoryAt + at;
}

// The tag's fields, changed in both the program file and the block the
// program reads (as a damaged file's loaded image would hold them).
void SetTagU32(TestPackage& p, std::size_t at, std::uint32_t value)
{
    block::WriteU32(p.MutableDirectory() + at, value);
    block::WriteU32(reinterpret_cast<unsigned char*>(p.MutableFileBytes().data()) + InFileDirectory(at), value);
}

}  // namespace

// A whole round: the package loads, its product activates and extracts.
TEST(SealV2, AnIntactPackageLoadsActivatesAndExtracts)
{
    Scene scene;
    const TestPackage package = SealedFour();
    ASSERT_TRUE(scene.Load(package));
    EXPECT_EQ(scene.OnlyBox(), "0 boxes");
    EXPECT_EQ(scene.WorkFiles(), (std::set<std::string>{"index.html", "guide.html", "pic.jpg"}));
    EXPECT_EQ(ReadFileText(scene.Work("pic.jpg")), std::string("\xff\xd8\x00jpeg", 7));

    EXPECT_EQ(scene.app.ExtractProduct("Setup", false), scene.Work("Setup.exe"));
    EXPECT_EQ(ReadFileText(scene.Work("Setup.exe")), "MZ a program");

    const std::string chosen = scene.fake.Root() + "saved.exe";
    scene.ui.answers = {IdYes};
    scene.ui.savePaths = {chosen};
    EXPECT_EQ(scene.app.ExtractProduct("Setup", true), chosen);
    EXPECT_EQ(ReadFileText(chosen), "MZ a program");
}

// Damage is refused when the part it lies in is read: the image, the table
// and the tag before anything is written, a page or picture while the pages
// are written (and every page goes again), a product only when it is chosen.
TEST(SealV2, DamageIsRefusedWhenItsPartIsRead)
{
    struct Case {
        const char* what;
        std::function<void(TestPackage&)> damage;
        std::string loadMessage;  // empty: loading succeeds
    } cases[] = {
        {"the index page", [](TestPackage& p) { FlipInEntry(p, 0, 20); }, EntryDamaged(0, "index.html")},
        {"a page", [](TestPackage& p) { FlipInEntry(p, 1, 3); }, EntryDamaged(1, "guide.html")},
        {"a picture", [](TestPackage& p) { FlipInEntry(p, 2, 6); }, EntryDamaged(2, "pic.jpg")},
        {"the product", [](TestPackage& p) { FlipInEntry(p, 3, 0); }, ""},
        {"the table", [](TestPackage& p) { p.MutableFileBytes().back() ^= 1; }, kImageDamaged},
        {"the stub's code", [](TestPackage& p) { p.MutableFileBytes()[3] ^= 1; }, kImageDamaged},
        {"the stored digest",
         [](TestPackage& p) {
             p.MutableDirectory()[pd::kDigestAt] ^= 1;
             p.MutableFileBytes()[InFileDirectory(pd::kDigestAt)] ^= 1;
         },
         kImageDamaged},
        {"the tag's image size",
         [](TestPackage& p) { SetTagU32(p, pd::kImageSizeAt, block::ReadU32(p.Directory() + pd::kImageSizeAt) - 1); },
         kImageDamaged},
        {"the directory in the file only",
         [](TestPackage& p) { p.MutableFileBytes()[InFileDirectory(block::kTermsFlagAt)] ^= 1; },
         "Damaged package: the directory in the program file is not the one the program carries"},
        {"the directory in memory only", [](TestPackage& p) { p.MutableDirectory()[block::kTermsFlagAt] ^= 1; },
         "Damaged package: the directory in the program file is not the one the program carries"},
        {"the table placed past the end",
         [](TestPackage& p) {
             SetTagU32(p, pd::kTableAtAt, static_cast<std::uint32_t>(p.FileBytes().size() - 63));
         },
         "Damaged package: its digest table reaches byte {end+1}, past the end of the {end}-byte program file"},
        {"the table's place wrapping round", [](TestPackage& p) { SetTagU32(p, pd::kTableAtAt, 0xFFFFFFF8u); },
         "Damaged package: its digest table reaches byte 4294967352, past the end of the {end}-byte program file"},
        {"the directory placed outside the image",
         [](TestPackage& p) { SetTagU32(p, pd::kDirectoryAtAt, 400); },
         "Damaged package: its digest names a directory at byte 400, outside the sealed image"},
        {"the image longer than the file",
         [](TestPackage& p) { SetTagU32(p, pd::kImageSizeAt, 0xFFFFFFF0u); },
         "Damaged package: its sealed image of 4294967280 bytes is longer than the {end}-byte program file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        TestPackage package = SealedFour();
        c.damage(package);
        std::string message = c.loadMessage;
        const std::string end = std::to_string(package.FileBytes().size());
        for (auto at = message.find("{end+1}"); at != std::string::npos; at = message.find("{end+1}")) {
            message.replace(at, 7, std::to_string(package.FileBytes().size() + 1));
        }
        for (auto at = message.find("{end}"); at != std::string::npos; at = message.find("{end}")) {
            message.replace(at, 5, end);
        }
        if (!message.empty()) {
            EXPECT_FALSE(scene.Load(package));
            EXPECT_EQ(scene.OnlyBox(), StopBox(message));
            EXPECT_TRUE(scene.WorkFiles().empty());
            EXPECT_EQ(scene.app.indexPagePath, "");
            continue;
        }

        // Loaded, the product untouched; choosing it finds the damage while
        // it is copied: no copy is left to open, nothing is launched, and the
        // user's own file stays as it was.
        ASSERT_TRUE(scene.Load(package));
        EXPECT_EQ(scene.OnlyBox(), "0 boxes");
        const std::set<std::string> loaded = scene.WorkFiles();
        scene.ui.boxes.clear();
        EXPECT_EQ(scene.app.ExtractProduct("Setup", false), "");
        EXPECT_EQ(scene.OnlyBox(), StopBox(EntryDamaged(3, "Setup.exe")));
        EXPECT_EQ(scene.WorkFiles(), loaded);
        EXPECT_TRUE(scene.fake.launches.empty());

        const std::string chosen = scene.fake.Root() + "Setup.exe";
        WriteFileText(chosen, "the user's own file");
        scene.ui.boxes.clear();
        scene.ui.answers = {IdYes};
        scene.ui.savePaths = {chosen};
        EXPECT_EQ(scene.app.ExtractProduct("Setup", true), "");
        // The product is read once the user has said where it goes.
        const auto boxes = scene.ui.Boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].style & MbIconMask, unsigned(MbIconQuestion));
        EXPECT_EQ(boxes[1].text, EntryDamaged(3, "Setup.exe"));
        EXPECT_EQ(ReadFileText(chosen), "the user's own file");
        EXPECT_FALSE(FileExists(chosen + ".partial"));
    }
}

// A read that fails under the loading (a medium pulled out, a share that
// drops) is the read-failure message, not a crash; so is a file cut short by
// another process while it is being read.
TEST(SealV2, AFailingReadIsTheReadFailureMessage)
{
    Scene scene;
    const TestPackage package = SealedFour();
    scene.fake.FailAlways(FakePlatform::Op::ReadFile);
    EXPECT_FALSE(scene.Load(package));
    EXPECT_EQ(scene.OnlyBox(), StopBox("Unable to read file: " + ProgramFilePath(ShowStopMessage)));
    EXPECT_TRUE(scene.WorkFiles().empty());

    // Opened whole, then cut short from outside before the entry is read.
    FakePlatform fake;
    const std::string path = fake.Root() + "program";
    WriteFileText(path, std::string(100, 'S') + std::string(3 << 20, 'p'));
    const PackageFile file = OpenPackageFile(path, ShowStopMessage);
    ASSERT_TRUE(file);
    std::filesystem::resize_file(path, 200);
    const ProductEntry entry{100, 3 << 20, "big.html"};
    EXPECT_EQ(CreateAndCopyEntry(fake.Root() + "big.html", file, entry, nullptr), CopyResult::ReadFailed);
    const pd::Digest any{};
    EXPECT_EQ(CreateAndCopyEntry(fake.Root() + "big.html", file, entry, &any), CopyResult::ReadFailed);
}

// A package from the builder as it was before the table (committed bytes):
// it loads, its product activates, and damage to it is still refused whole.
TEST(SealV2, APackageSealedTheFirstWayStillLoadsAndChecks)
{
    static const unsigned char kV1Package[] = {
#include "v1_package.inc"
    };
    constexpr std::size_t kBrandingAt = 512, kDirectoryAt = 1800;  // where its stand-in stub holds them
    const std::string bytes(reinterpret_cast<const char*>(kV1Package), sizeof kV1Package);
    ASSERT_EQ(bytes.compare(kDirectoryAt, block::kMarkerSize, block::kDirectoryMarker), 0);
    ASSERT_EQ(block::ReadU32(kV1Package + kDirectoryAt + pd::kVersionAt), 1u);

    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a picture byte flipped" : "as committed");
        Scene scene;
        std::vector<unsigned char> branding(kV1Package + kBrandingAt, kV1Package + kBrandingAt + block::kBrandingSize);
        std::vector<unsigned char> directory(kV1Package + kDirectoryAt,
                                             kV1Package + kDirectoryAt + block::kDirectorySize);
        UseBlocksForTesting(branding.data(), directory.data());
        std::string file = bytes;
        const std::uint32_t picture = block::ReadU32(directory.data() + block::SlotAt(1) + block::kEntryOffsetAt);
        if (damaged) file[picture + 10] ^= 1;
        scene.fake.modulePath = TestPackage::ModulePath(scene.fake);
        WriteFileText(ProgramFilePath(ShowStopMessage), file);

        if (damaged) {
            EXPECT_FALSE(scene.app.LoadPackage());
            EXPECT_EQ(scene.OnlyBox(), StopBox(kImageDamaged));
            EXPECT_TRUE(scene.WorkFiles().empty());
            continue;
        }
        ASSERT_TRUE(scene.app.LoadPackage());
        EXPECT_EQ(scene.OnlyBox(), "0 boxes");
        EXPECT_EQ(scene.WorkFiles(), (std::set<std::string>{"index.html", "pic.gif"}));
        EXPECT_NE(ReadFileText(scene.Work("index.html")).find("<h1>v1</h1>"), std::string::npos);
        EXPECT_EQ(scene.app.ExtractProduct("Manual", false), scene.Work("Manual.pdf"));
        EXPECT_EQ(ReadFileText(scene.Work("Manual.pdf")).substr(0, 8), "%PDF-1.4");
    }
}
