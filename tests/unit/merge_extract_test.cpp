// larkspan-merge --extract and --version: packages built from the synthetic
// stub, taken apart again into real folders.
#include <algorithm>
#include <filesystem>
#include <set>

#include "larkspan_version.h"
#include "merge_fixture.h"
#include "package/directory.h"

using namespace merge_test;
namespace fs = std::filesystem;

namespace {

struct Item {
    std::string name;
    std::string contents;
};

// Every byte value, twice over, and a file larger than the tool's copy buffer
// so that its last partial buffer is checked too.
std::string BinaryContents()
{
    std::string bytes;
    for (int round = 0; round < 2; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

std::string LargeContents()
{
    std::string bytes((1 << 20) + 4099, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return bytes;
}

// The names of what a folder holds, temporaries included.
std::set<std::string> Listing(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(folder), error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class MergeExtract : public MergeTool {
protected:
    void SetUp() override
    {
        MergeTool::SetUp();
        items = {
            {"index.html", "<html><body>REPLACEPRODUCTS</body></html>\r\n"},
            {"help.htm", "<p>help</p>"},
            {"about.html", "<p>about</p>"},
            {"cover.jpg", BinaryContents()},
            {"logo.GIF", std::string("GIF89a\0\x01", 8)},
            {"Setup Tool.exe", LargeContents()},
            {"notes.txt", ""},
            {"Guide.pdf", std::string("%PDF\0\xff\xfe", 7)},
        };
        std::vector<std::string> args = {"--title", "Field Guide"};
        for (std::size_t i = 0; i < items.size(); ++i) {
            args.push_back(items[i].name + "=" + File("source-" + std::to_string(i), items[i].contents));
        }
        ASSERT_EQ(Merge(args), kExitOk) << err;
        folder = Path("unpacked");
    }

    // Every item is in the folder byte for byte, and nothing else is.
    void ExpectExtracted() const
    {
        std::set<std::string> expected;
        for (const Item& item : items) {
            expected.insert(item.name);
            EXPECT_EQ(ReadFileText(folder + "/" + item.name), item.contents) << item.name;
        }
        EXPECT_EQ(Listing(folder), expected);
    }

    std::vector<Item> items;
    std::string folder;
};

TEST_F(MergeExtract, WritesEveryEntryByteForByteUnderItsStoredName)
{
    ASSERT_EQ(Run({"--extract", outPath, folder}), kExitOk) << err;
    EXPECT_EQ(err, "");
    ExpectExtracted();
    // One line per file written, in the directory's order.
    std::string expected;
    for (const Item& item : items) expected += "wrote " + (fs::path(folder) / item.name).string() + "\n";
    EXPECT_EQ(out, expected);

    // And merged again from what came out, the same package results.
    const std::string first = ReadFileText(outPath);
    std::vector<std::string> args = {"--title", "Field Guide"};
    for (const Item& item : items) args.push_back(item.name + "=" + folder + "/" + item.name);
    ASSERT_EQ(Merge(args), kExitOk) << err;
    EXPECT_EQ(ReadFileText(outPath), first);
}

TEST_F(MergeExtract, TheFolderDefaultsToTheCurrentOneAndIsCreatedWhenMissing)
{
    folder = Path("deeper/still");
    ASSERT_EQ(Run({"--extract=" + outPath, folder}), kExitOk) << err;
    ExpectExtracted();

    folder = Path("here");
    fs::create_directories(folder);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    const int code = Run({"--extract", outPath});
    fs::current_path(previous);
    ASSERT_EQ(code, kExitOk) << err;
    ExpectExtracted();
}

// A sealed package that no longer matches its seal writes nothing, and says
// what --verify says.
TEST_F(MergeExtract, ADamagedSealedPackageWritesNothing)
{
    std::string image = ReadFileText(outPath);
    image[image.size() - LargeContents().size() - 2] ^= 0x20;  // inside cover.jpg or logo.GIF
    WriteFileText(outPath, image);
    ASSERT_EQ(Run({"--verify", outPath}), kExitFailed);
    const std::string verifyError = err;
    EXPECT_NE(verifyError.find("damaged package"), std::string::npos) << verifyError;

    EXPECT_EQ(Run({"--extract", outPath, folder}), kExitFailed);
    EXPECT_EQ(err, verifyError);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists(folder));
}

// Names the stub would refuse to write into its work folder are refused here
// the same way, before anything is written: nothing lands beside the folder
// or inside it.
TEST_F(MergeExtract, AHostileDirectoryIsRefusedWithNothingWritten)
{
    const std::string good = ReadFileText(outPath);
    const std::size_t nameAt = kDirectoryPos + SlotAt(6) + kEntryNameAt;  // notes.txt
    for (const char* hostile : {"../escape.txt", "sub/escape.txt", "..", "CON", "a\\b.txt", "/escape.txt"}) {
        SCOPED_TRACE(hostile);
        std::string image = good;
        image.replace(nameAt, kEntryNameSize, kEntryNameSize, '\0');
        image.replace(nameAt, std::string(hostile).size(), hostile);
        WriteFileText(outPath, image);

        ASSERT_EQ(Run({"--verify", outPath}), kExitFailed);
        const std::string verifyError = err;
        EXPECT_EQ(Run({"--extract", outPath, folder}), kExitFailed);
        EXPECT_EQ(err, verifyError);
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_FALSE(fs::exists(Path("escape.txt")));
    }
}

TEST_F(MergeExtract, AnExistingFileIsKeptWithoutForceAndReplacedWithIt)
{
    fs::create_directories(folder);
    WriteFileText(folder + "/Guide.pdf", "the user's own");
    EXPECT_EQ(Run({"--extract", outPath, folder}), kExitRefused);
    EXPECT_NE(err.find("Guide.pdf\" is already there; give --force"), std::string::npos) << err;
    // Checked before the first file is written: nothing else is there.
    EXPECT_EQ(Listing(folder), std::set<std::string>{"Guide.pdf"});
    EXPECT_EQ(ReadFileText(folder + "/Guide.pdf"), "the user's own");

    ASSERT_EQ(Run({"--extract", outPath, folder, "--force"}), kExitOk) << err;
    ExpectExtracted();
}

#ifndef _WIN32
// With --force a link in the folder is replaced, never written through.
TEST_F(MergeExtract, ForceReplacesALinkInsteadOfWritingThroughIt)
{
    fs::create_directories(folder);
    const std::string outside = File("outside.txt", "keep me");
    fs::create_symlink(outside, folder + "/notes.txt");
    EXPECT_EQ(Run({"--extract", outPath, folder}), kExitRefused);
    ASSERT_EQ(Run({"--extract", outPath, folder, "--force"}), kExitOk) << err;
    EXPECT_FALSE(fs::is_symlink(folder + "/notes.txt"));
    EXPECT_EQ(ReadFileText(outside), "keep me");
    ExpectExtracted();
}
#endif

TEST_F(MergeExtract, SomethingOtherThanAFileInTheWayIsRefusedEvenWithForce)
{
    fs::create_directories(folder + "/notes.txt");
    EXPECT_EQ(Run({"--extract", outPath, folder, "--force"}), kExitRefused);
    EXPECT_NE(err.find("is there and is not a file"), std::string::npos) << err;
    EXPECT_EQ(Listing(folder), std::set<std::string>{"notes.txt"});

    const std::string file = File("a-file", "x");
    EXPECT_EQ(Run({"--extract", outPath, file, "--force"}), kExitRefused);
    EXPECT_NE(err.find("is not a folder to write into"), std::string::npos) << err;
    EXPECT_EQ(ReadFileText(file), "x");
}

// Two entries that land on one file (one name, or names differing only in
// letter case, which a Windows folder does not tell apart) need --force, and
// then the later one is what stays.
TEST_F(MergeExtract, EntriesLandingOnOneFileNeedForce)
{
    const std::string a = File("a.bin", "first");
    const std::string b = File("b.bin", "second");
    const std::string index = File("index.html", kIndexPage);
    ASSERT_EQ(Merge({index, "Read Me.txt=" + a, "READ ME.TXT=" + b}), kExitOk) << err;
    EXPECT_EQ(Run({"--extract", outPath, folder}), kExitRefused);
    EXPECT_NE(err.find("entries 1 and 2 would both be written to"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(folder));

    ASSERT_EQ(Run({"--extract", outPath, folder, "--force"}), kExitOk) << err;
#ifdef _WIN32
    EXPECT_EQ(Listing(folder), (std::set<std::string>{"index.html", "Read Me.txt"}));
    EXPECT_EQ(ReadFileText(folder + "/Read Me.txt"), "second");
#else
    // Two files on a folder that tells case apart.
    EXPECT_EQ(ReadFileText(folder + "/Read Me.txt"), "first");
    EXPECT_EQ(ReadFileText(folder + "/READ ME.TXT"), "second");
#endif
}

TEST_F(MergeExtract, NotAPackageIsRefused)
{
    EXPECT_EQ(Run({"--extract", stubPath, folder}), kExitFailed);
    EXPECT_NE(err.find("not merged"), std::string::npos) << err;
    EXPECT_EQ(Run({"--extract", Path("missing.pkg"), folder}), kExitFailed);
    EXPECT_NE(err.find("no such file"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(MergeExtract, UsageMistakesAreRefusedBeforeAnythingIsRead)
{
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--extract", "p", "a", "b"}, "--extract takes one folder"},
        {{"--extract", "p", "--title", "T"}, "--extract takes only the package"},
        {{"--extract", "p", "--list", "q"}, "cannot be combined"},
        {{"--extract", ""}, "the package path is empty"},
        {{"--extract", "p", ""}, "the folder path is empty"},
        {{"--extract"}, "--extract needs a value"},
        {{"--verify", "p", "--force"}, "--force goes only with --extract"},
        {{"-o", "x", "i", "--force"}, "--force goes only with --extract"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), kExitRefused) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

TEST_F(MergeExtract, VersionIsTheBuildsAndHelpListsTheExitCodes)
{
    ASSERT_EQ(Run({"--version"}), kExitOk);
    EXPECT_EQ(out, std::string("larkspan-merge ") + LARKSPAN_VERSION_TEXT + "\n");
    EXPECT_EQ(err, "");

    ASSERT_EQ(Run({"--help"}), kExitOk);
    for (const char* part : {"--extract PACKAGE [DIR]", "--version", "Exit codes: 0 done; 1 --list, --verify or --extract",
                             "2 bad usage"}) {
        EXPECT_NE(out.find(part), std::string::npos) << part;
    }
}

}  // namespace
