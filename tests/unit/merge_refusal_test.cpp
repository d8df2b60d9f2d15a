// Everything larkspan-merge refuses: a message, exit code 2, and no package
// written (an existing one left as it was, no temporary file left behind).
#include <algorithm>
#include <filesystem>
#include <functional>

#include "merge/merge.h"
#include "merge_fixture.h"

using namespace merge_test;
namespace fs = std::filesystem;

namespace {

// Arguments in which these words stand for test paths.
constexpr char kOut[] = "@out";
// These words are replaced with real paths by Substitute before a case runs. "@out" is replaced
// only as a whole argument; the others are replaced wherever they occur, as in "x.txt=@item".
constexpr char kStub[] = "@stub";
constexpr char kItem[] = "@item";
constexpr char kIndex[] = "@index";  // an index page holding its product tag

// One command line the tool must refuse. args may hold the words above, message is a substring
// expected on standard error, and spoil, when set, changes a fresh synthetic stub before it is
// written.
struct Refusal {
    const char* what;
    std::vector<std::string> args;
    const char* message;  // part of what standard error says
    std::function<void(std::string& stub)> spoil = nullptr;
};

// Builds texts exactly at, or one byte past, the limit of a field or name.
std::string Repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

// Builds n items, f0=@item through f(n-1)=@item, all reading the one item file; ManyItems(2) gives
// -o @out --stub @stub f0=@item f1=@item. Only the count can be at fault, so 101 items isolates
// the item limit.
std::vector<std::string> ManyItems(std::size_t n)
{
    std::vector<std::string> args = {"-o", kOut, "--stub", kStub};
    for (std::size_t i = 0; i < n; ++i) args.push_back("f" + std::to_string(i) + "=" + kItem);
    return args;
}

void Remove(std::string& stub, std::size_t at)
{
    // One changed byte is enough to break any marker copy that covers offset at.
    stub[at] = 'X';
}

// A copy of a marker somewhere else in the stub.
void Duplicate(std::string& stub, const char* marker, std::size_t at)
{
    // Writes kMarkerSize bytes of the marker at offset at, over whatever the stub holds there.
    stub.replace(at, kMarkerSize, marker, kMarkerSize);
}

std::vector<Refusal> Refusals()
{
    // The output and stub options that most cases share.
    const std::vector<std::string> base = {"-o", kOut, "--stub", kStub};
    // Appends a case's own arguments after the shared ones, so with({}) is the shared part alone.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> all = base;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // Each length case is one byte past a limit: a name of 92 against 91, and texts of 60, 100,
    // 796 and 104 against 59, 99, 795 and 103. LongestTextsAndNameFit merges with exactly the
    // limits.
    return {
        {"unknown option", with({"--colour", kItem}), "unknown option --colour"},
        {"missing -o", {"--stub", kStub, kItem}, "missing -o OUT"},
        {"missing value", with({kItem, "--title"}), "--title needs a value"},
        {"option twice", with({"--title", "a", "--title=b", kItem}), "--title given twice"},
        {"list with items", {"--list", kStub, kItem}, "--list takes only the package"},
        {"flag with a value", with({"--terms=1", kItem}), "unknown option --terms=1"},
        {"no items", with({}), "no items given"},
        {"101 items", ManyItems(101), "101 items given; a package holds at most 100"},
        {"name of 92 bytes", with({Repeat('n', 92) + "=" + kItem}), "92 bytes long; a name holds at most 91"},
        {"empty path", with({"name="}), "names no file"},
        {"device name", with({"nul.txt=" + std::string(kItem)}), "is a device name"},
        {"folder name", with({"..=" + std::string(kItem)}), "names a folder"},
        {"control character in a name", with({"a\tb=" + std::string(kItem)}), "contains a control character"},
        {"wildcard in a name", with({"what?.txt=" + std::string(kItem)}), "which Windows file names cannot hold"},
        {"trailing dot", with({"readme.=" + std::string(kItem)}), "ends in a dot or a space"},
        {"title of 60 bytes", with({"--title", Repeat('t', 60), kItem}), "title is 60 bytes long; it holds at most 59"},
        {"publisher of 100 bytes", with({"--publisher", Repeat('p', 100), kItem}),
         "publisher name is 100 bytes long; it holds at most 99"},
        {"link of 796 bytes", with({"--link", Repeat('l', 796), kItem}),
         "publisher link is 796 bytes long; it holds at most 795"},
        {"alternate title of 104 bytes", with({"--alt-title", Repeat('a', 104), kItem}),
         "alternate title is 104 bytes long; it holds at most 103"},
        {"alternate title read as unset", with({"--alt-title", "12345 Stories", kItem}),
         "must not begin with \"12345\""},
        {"use-defaults with a title", with({"--use-defaults", "--title", "T", kItem}),
         "--use-defaults cannot be combined"},
        {"use-defaults with an alternate title", with({"--alt-title", "A", "--use-defaults", kItem}),
         "--use-defaults cannot be combined"},
        {"missing item", with({"missing.txt"}), "missing.txt\": no such file"},
        {"item is a folder", with({"tmp=@root/tmp"}), "it is a folder"},
        {"missing stub", {"-o", kOut, "--stub", "@root/nostub", kItem}, "nostub\": no such file"},
        {"output is a folder", {"-o", "@root/tmp", "--stub", kStub, kItem}, "is a folder; name the package file"},
        {"no branding marker", with({kItem}), "the branding block's marker is not in the stub",
         [](std::string& s) {
             // Together with the next line this clears both branding marker copies, the one at the
             // block's start and its trailer, so no branding marker remains.
             Remove(s, kBrandingPos);
             // This byte is the first byte of the branding trailer.
             Remove(s, kBrandingPos + kBrandingTrailerAt);
         }},
        {"branding trailer missing", with({kItem}), "branding block's marker occurs only once",
         [](std::string& s) { Remove(s, kBrandingPos + kBrandingTrailerAt + 30); }},
        {"directory trailer missing", with({kItem}), "directory block's marker occurs only once",
         [](std::string& s) { Remove(s, kDirectoryPos + kDirectoryTrailerAt + 59); }},
        {"branding marker three times", with({kItem}), "branding block's marker occurs 3 times",
         [](std::string& s) { Duplicate(s, kBrandingMarker, 100); }},
        {"directory marker three times", with({kItem}), "directory block's marker occurs 3 times",
         [](std::string& s) { Duplicate(s, kDirectoryMarker, kStubLength - 200); }},
        {"markers at the wrong distance", with({kItem}), "two markers are 1059 bytes apart instead of 1060",
         [](std::string& s) {
             // This clears the trailer in place.
             Remove(s, kBrandingPos + kBrandingTrailerAt);
             // A new copy one byte earlier shortens the distance between the two branding markers
             // by one. The expected message reports that as 1059 bytes against 1060.
             Duplicate(s, kBrandingMarker, kBrandingPos + kBrandingTrailerAt - 1);
         }},
        {"placeholder gone", with({kItem}), "already merged (its first directory slot",
         [](std::string& s) { s[kDirectoryPos + SlotAt(0) + 10] = '0'; }},
        {"entry count set", with({kItem}), "already merged (its directory lists 2 entries)",
         [](std::string& s) { SetU32(s, kDirectoryPos + kEntryCountAt, 2); }},

        // Mistakes that would destroy the publisher's own files.
        {"output is an item", {"-o", kItem, "--stub", kStub, kIndex, kItem},
         "is item 2, \"@item\": writing the package would destroy that file"},
        {"output is the stub", {"-o", kStub, "--stub", kStub, kIndex},
         "is the stub \"@stub\": writing the package would destroy the stub"},
        {"output is the stub by another path", {"-o", "@root/./stub.bin", "--stub", kStub, kIndex},
         "writing the package would destroy the stub"},

        // Packages the stub would refuse.
        {"no index page", with({kItem}), "nothing is stored as \"index.html\" or \"index.htm\", so the end user "
                                         "gets \"No HTML file in ebook\"; store the index page"},
        {"index page in capitals", with({"INDEX.HTML=" + std::string(kIndex), kItem}),
         "did you mean \"index.html\"? The index page's name is case-sensitive, and \"INDEX.HTML\" differs"},
        {"index.htm in mixed case", with({"Index.Htm=" + std::string(kIndex), kItem}), "did you mean \"index.htm\"?"},
        {"index page without the tag", with({"index.html=" + std::string(kItem)}),
         "\"index.html\" has no REPLACEPRODUCTS tag, so the end user gets \"Cannot find REPLACEPRODUCTS tag in "
         "index page\""},
        {"tag in lower case", with({"index.htm=@root/lower.html"}), "has no REPLACEPRODUCTS tag"},
        {"tag behind a NUL byte", with({"index.html=@root/zero-byte.html"}), "has no REPLACEPRODUCTS tag"},
        {"second index page without the tag", with({kIndex, "index.htm=" + std::string(kItem)}),
         "\"index.htm\" has no REPLACEPRODUCTS tag"},
        {"two items under one name", with({kIndex, "x.txt=" + std::string(kItem), "x.txt=" + std::string(kIndex)}),
         "items 2 and 3 are both stored as \"x.txt\""},
        {"names equal ignoring case, Windows stub", with({kIndex, "Readme.txt=@item", "README.txt=@item"}),
         "items 2 and 3, \"Readme.txt\" and \"README.txt\", differ only in letter case",
         [](std::string& s) { MakeWindowsStub(s); }},
        {"index pages equal ignoring case, Windows stub", with({kIndex, "INDEX.html=@item"}),
         "differ only in letter case", [](std::string& s) { MakeWindowsStub(s); }},
        {"named character reference", with({kIndex, "a&lt;b&gt;.txt=@item"}),
         "the product name \"a&lt;b&gt;\" (of \"a&lt;b&gt;.txt\") holds \"&lt;\", which the product form shows as "
         "the character it stands for, so choosing it would always give \"Product selection error\""},
        {"numeric character reference", with({kIndex, "R&#38;D.pdf=@item"}), "holds \"&#38;\""},
        {"hexadecimal reference without its semicolon", with({kIndex, "x&#X26y.pdf=@item"}), "holds \"&#X26\""},
        {"old named reference without its semicolon", with({kIndex, "Notes &copy2024.pdf=@item"}),
         "holds \"&copy\""},
        {"two spaces in a product name", with({kIndex, "My  Book.pdf=@item"}), "holds two in a row"},
        {"product name ending in a space", with({kIndex, "Setup .exe=@item"}), "begins or ends with a space"},
    };
}

// Replaces the test words in one argument. "@root/" becomes fake.Root(), so "@root/./stub.bin" is
// another spelling of stubPath, and "@root/tmp" names a path inside the test folder.
std::string Substitute(const std::string& arg, const std::string& root, const std::string& out,
                       const std::string& stub, const std::string& item, const std::string& index)
{
    if (arg == kOut) return out;
    std::string s = arg;
    for (auto [word, path] : {std::pair<std::string, std::string>{kItem, item}, {kIndex, index}, {kStub, stub},
                              {"@root/", root}}) {
        // Each pass searches from the start again after a replacement, so every occurrence of the
        // word is replaced.
        for (auto at = s.find(word); at != std::string::npos; at = s.find(word)) s.replace(at, word.size(), path);
    }
    return s;
}

// Lists the names directly in folder, sorted so that two listings can be compared regardless of
// the order directory_iterator yields them. A leftover temporary or a newly written package shows
// as a difference.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST_F(MergeTool, EveryRefusalWritesNothing)
{
    const std::string item = File("item.txt", "contents");
    const std::string index = File("index.html", kIndexPage);
    // Used by the lower-case tag case: the tag's letters are there, but not in capitals.
    File("lower.html", "<p>replaceproducts</p>");
    // The explicit length 23 keeps the embedded NUL and what follows it: 3 for "<p>", 1 for the
    // NUL, 15 for the tag and 4 for "</p>". Built from the pointer alone, the string would stop at
    // the NUL.
    File("zero-byte.html", std::string("<p>\0REPLACEPRODUCTS</p>", 23));
    for (const Refusal& r : Refusals()) {
        SCOPED_TRACE(r.what);
        // Each case starts from an unspoiled stub, so a spoil never carries over to later cases.
        std::string stub = SyntheticStub();
        if (r.spoil) r.spoil(stub);
        WriteFileText(stubPath, stub);
        std::vector<std::string> args;
        for (const std::string& a : r.args) {
            args.push_back(Substitute(a, fake.Root(), outPath, stubPath, item, index));
        }
        // Expected messages can quote test words, as in "is item 2, \"@item\"". Those are turned
        // into the real paths so that they match what the tool prints.
        std::string message = r.message;
        for (auto at = message.find(kItem); at != std::string::npos; at = message.find(kItem)) {
            message.replace(at, std::strlen(kItem), item);
        }
        for (auto at = message.find(kStub); at != std::string::npos; at = message.find(kStub)) {
            message.replace(at, std::strlen(kStub), stubPath);
        }

        // Once with no output there, once over an existing one.
        for (bool existing : {false, true}) {
            // The second round puts a previous package at the output path, to check that a refusal
            // leaves it untouched.
            if (existing) WriteFileText(outPath, "the previous package");
            // Snapshot of the folder, so any file created or removed by the refused run shows up.
            const std::vector<std::string> before = FilesIn(fake.Root());
            EXPECT_EQ(Run(args), kExitRefused);
            EXPECT_NE(err.find(message), std::string::npos) << err;
            // Every refusal message starts with the tool's name.
            EXPECT_TRUE(err.starts_with("larkspan-merge: ")) << err;
            EXPECT_EQ(out, "");
            EXPECT_EQ(FilesIn(fake.Root()), before);
            // The publisher's files keep their bytes.
            EXPECT_EQ(ReadFileText(stubPath), stub);
            EXPECT_EQ(ReadFileText(item), "contents");
            EXPECT_EQ(ReadFileText(index), kIndexPage);
            if (existing) {
                EXPECT_EQ(ReadFileText(outPath), "the previous package");
                // The error_code form of fs::remove does not throw. Removing the previous package
                // lets the next case's first round start with no output present.
                std::error_code ignored;
                fs::remove(outPath, ignored);
            } else {
                EXPECT_FALSE(FileExists(outPath));
            }
        }
    }
}

TEST_F(MergeTool, HundredItemsIsTheMost)
{
    const std::string item = File("item.txt", "x");
    std::vector<std::string> args = {"index.html=" + File("index.html", kIndexPage)};
    // The index page plus f1 to f99 makes exactly 100 items, the most a package holds. It must
    // both merge and verify.
    for (int i = 1; i < 100; ++i) args.push_back("f" + std::to_string(i) + "=" + item);
    ASSERT_EQ(Merge(args), kExitOk) << err;
    EXPECT_EQ(Run({"--verify", outPath}), kExitOk) << err;
}

TEST_F(MergeTool, LongestTextsAndNameFit)
{
    const std::string item = File("item.txt", "x");
    const std::string name = Repeat('n', 91);
    // Every text and the name are exactly at their limits, each one byte short of the lengths
    // Refusals() refuses.
    ASSERT_EQ(Merge({"--title", Repeat('t', 59), "--publisher", Repeat('p', 99), "--link", Repeat('l', 795),
                     "--alt-title", Repeat('a', 103), File("index.html", kIndexPage), name + "=" + item}),
              kExitOk)
        << err;
    ASSERT_EQ(Run({"--list", outPath}), kExitOk);
    EXPECT_NE(out.find("title: " + Repeat('t', 59) + "\n"), std::string::npos);
    EXPECT_NE(out.find("publisher link: " + Repeat('l', 795) + "\n"), std::string::npos);
    EXPECT_NE(out.find("alternate title: " + Repeat('a', 103) + "\n"), std::string::npos);
    // --list prints each stored name after a tab, so the 91-byte name appears whole on its entry
    // line.
    EXPECT_NE(out.find("\t" + name + "\n"), std::string::npos);
    EXPECT_NE(out.find("checksum: valid\n"), std::string::npos);
}

TEST(MergeLayout, OffsetsStopAtFourGibibytes)
{
    constexpr std::uint64_t kMax = 0xFFFFFFFFull;
    std::vector<std::uint32_t> offsets;
    // The last byte of a file may be the last byte a 32-bit offset reaches.
    EXPECT_EQ(LayOutEntries(1000, {{"a", 500}, {"b", kMax - 1500}}, offsets), "");
    EXPECT_EQ(offsets, (std::vector<std::uint32_t>{1000, 1500}));
    // An empty item placed after b starts at kMax itself, which is still a valid 32-bit offset.
    EXPECT_EQ(LayOutEntries(1000, {{"a", 500}, {"b", kMax - 1500}, {"empty", 0}}, offsets), "");
    EXPECT_EQ(offsets.back(), kMax);

    // One byte more for b makes it end at 4294967296, which is 2^32. The fault names b as item 2,
    // counting items from 1.
    const std::string fault = LayOutEntries(1000, {{"a", 500}, {"b", kMax - 1499}}, offsets);
    EXPECT_NE(fault.find("would pass 4 GiB: item 2 (\"b\") would end at byte 4294967296"), std::string::npos)
        << fault;
    // Sizes that would wrap around in 32-bit arithmetic.
    EXPECT_NE(LayOutEntries(kMax, {{"a", kMax}, {"b", 2}}, offsets), "");
    // A start of 2^32 does not fit even for an empty item.
    EXPECT_NE(LayOutEntries(kMax + 1, {{"a", 0}}, offsets), "");
}

TEST_F(MergeTool, RefusesItemsThatWouldPassFourGibibytes)
{
    // A sparse file: its length counts, its bytes are never read.
    const std::string big = File("big.bin", "");
    std::error_code error;
    // The index page item is sized so that, placed at kStubLength, it ends at 2^32 - 10. The
    // 11-byte small.bin would then end at 2^32 + 1, one byte too far.
    fs::resize_file(big, 0x100000000ull - kStubLength - 10, error);
    // On a file system that cannot make a file this long, the test is skipped rather than failed.
    if (error) GTEST_SKIP() << "no large sparse file here: " << error.message();
    const std::string small = File("small.bin", "0123456789A");
    EXPECT_EQ(Merge({"index.html=" + big, small}), kExitRefused);
    // The fault names the second item, small.bin, whose end is the first past 4 GiB.
    EXPECT_NE(err.find("would pass 4 GiB: item 2 (\"small.bin\")"), std::string::npos) << err;
    EXPECT_FALSE(FileExists(outPath));
}
