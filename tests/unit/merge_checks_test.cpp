// What larkspan-merge catches beyond malformed input: an output that is one
// of its own inputs by another path, packages the stub would show wrongly or
// not at all, and the warnings for what will not work as the publisher thinks.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "helpers/package_forge.h"
#include "merge/stub_platform.h"
#include "merge_fixture.h"

using namespace merge_test;
namespace fs = std::filesystem;

namespace {

// The warning lines of standard error, "larkspan-merge: warning: " cut off.
std::vector<std::string> Warnings(const std::string& err)
{
    static const std::string kPrefix = "larkspan-merge: warning: ";
    std::vector<std::string> lines;
    // Walks err one line at a time. A final line without a newline runs to the end of the text,
    // and moving past end + 1 ends the loop.
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        const std::string line = err.substr(at, end - at);
        if (line.starts_with(kPrefix)) lines.push_back(line.substr(kPrefix.size()));
        at = end + 1;
    }
    return lines;
}

// Matches substrings, so an expected warning can be just the opening part of a longer line.
bool AnyHolds(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// Each link makes the output path the same file as an input. The merge must refuse it, and both
// the item and the stub must keep their bytes, which shows nothing was truncated.
TEST_F(MergeTool, AnOutputLinkedToAnInputIsRefused)
{
    const std::string index = File("index.html", kIndexPage);
    const std::string item = File("notes.txt", "the publisher's only copy");
    struct Link {
        const char* what;
        std::string target;
        bool symbolic;
    } links[] = {{"hard link to an item", item, false},
                 {"hard link to the stub", stubPath, false},
                 {"symbolic link to an item", item, true}};
    for (const Link& link : links) {
        SCOPED_TRACE(link.what);
        const std::string output = Path("linked.pkg");
        std::error_code error;
        // Clears the link left by the previous case. The error is ignored when no such path
        // exists.
        fs::remove(output, error);
        if (link.symbolic) {
            fs::create_symlink(link.target, output, error);
        } else {
            fs::create_hard_link(link.target, output, error);
        }
        if (error) {
            // Symbolic links need a privilege on Windows.
            std::cout << "skipped, no link here: " << error.message() << '\n';
            continue;
        }
        EXPECT_EQ(Run({"-o", output, "--stub", stubPath, index, item}), kExitRefused);
        EXPECT_NE(err.find("writing the package would destroy"), std::string::npos) << err;
        EXPECT_EQ(ReadFileText(item), "the publisher's only copy");
        EXPECT_EQ(ReadFileText(stubPath), SyntheticStub());
    }
}

TEST_F(MergeTool, NamesTheStubShowsAsStoredAreAccepted)
{
    const std::string index = File("index.html", kIndexPage);
    const std::string item = File("item.bin", "x");
    // A lone & is text to the browser, and a Linux work folder tells letter case apart.
    for (const char* name : {"R&D.pdf", "Tom & Jerry.txt", "AT&T.txt", "Q&A.pdf", "a&.txt", "&#.txt", "fish&chips.txt",
                             "Readme.txt"}) {
        SCOPED_TRACE(name);
        // Each name is paired with README.txt from the same item, so Readme.txt and README.txt
        // must count as two different names.
        EXPECT_EQ(Merge({index, std::string(name) + "=" + item, "README.txt=" + item}), kExitOk) << err;
    }
}

TEST_F(MergeTool, AProductTagCompletedByTheBrandingCounts)
{
    // The stub fills in the publisher's name before it looks for the tag.
    const std::string index = File("index.html", "<p>REPLACEZEL_REPLACE_NAME</p>");
    const std::string item = File("notes.txt", "n");
    ASSERT_EQ(Merge({"--publisher", "PRODUCTS", index, item}), kExitOk) << err;
    EXPECT_EQ(Run({"--verify", outPath}), kExitOk) << err;
    EXPECT_EQ(Merge({"--publisher", "Quillmark", index, item}), kExitRefused);
    EXPECT_NE(err.find("has no REPLACEPRODUCTS tag"), std::string::npos) << err;
}

TEST_F(MergeTool, WarnsAboutPageFilesTheStubKeepsAsProducts)
{
    const std::string index = File("index.html", R"(<html><head>
<link rel="stylesheet" href="style.css"><style>body { background: url( 'paper.jpg' ) }</style>
<script src=app.js>var u = new URL(location.href);</script></head><BODY>
<img SRC="sticker.png"><img src="logo.gif"><img src="Shot.JPG"><img src="missing.jpg">
<img src="pictures/cover.jpg"><a href="guide.html#part2">guide</a><a href="notes.txt?x=1">notes</a>
<a href="https://quill.example/">site</a><a href="#top">top</a><a href="mailto:a@quill.example">mail</a>
<a href="ZEL_REPLACE_LINK">ZEL_REPLACE_NAME</a><a href="my%20page.htm">mine</a>
REPLACEPRODUCTS<a href="style.css">again</a></BODY></html>)");
    const std::string other = File("other.bin", "x");
    // Maps style.css, sticker.png, app.js and notes.txt, which the stub keeps as products, next to
    // paper.jpg, logo.gif, guide.html and my page.htm, which the stub writes beside the page.
    ASSERT_EQ(Merge({"--publisher", "Quillmark", index, "style.css=" + other, "sticker.png=" + other,
                     "app.js=" + other, "paper.jpg=" + other, "logo.gif=" + other, "shot.jpg=" + other,
                     "guide.html=" + other, "my page.htm=" + other, "notes.txt=" + other}),
              kExitOk)
        << err;
    EXPECT_NE(out.find("wrote "), std::string::npos);
    const std::vector<std::string> warnings = Warnings(err);
    // No warning is expected for paper.jpg, logo.gif, guide.html with its fragment, the
    // percent-encoded my%20page.htm, the web and mail links, #top or the second reference to
    // style.css.
    const std::vector<std::string> expected = {
        "\"index.html\" refers to \"style.css\", but \"style.css\" is a product, not a page file: the stub writes "
        "only .html/.htm pages and .jpg/.gif pictures beside the page, so the browser will not find it, and "
        "\"style\" appears in the product form",
        "\"index.html\" refers to \"app.js\", but \"app.js\" is a product",
        "\"index.html\" refers to \"sticker.png\", but \"sticker.png\" is a product",
        // A Linux work folder tells letter case apart.
        "\"index.html\" refers to \"Shot.JPG\", which is not in the package",
        "\"index.html\" refers to \"missing.jpg\", which is not in the package",
        "\"index.html\" refers to \"pictures/cover.jpg\", which is not in the package (a package has no folders)",
        "\"index.html\" refers to \"notes.txt?x=1\", but \"notes.txt\" is a product",
        "\"index.html\" uses ZEL_REPLACE_LINK, but no --link is given: the tag becomes empty text",
    };
    for (const std::string& warning : expected) EXPECT_TRUE(AnyHolds(warnings, warning)) << warning << "\n" << err;
    // The count check makes sure no further warnings appear beyond the expected ones.
    EXPECT_EQ(warnings.size(), expected.size()) << err;  // the rest are found, each file told once
}

TEST_F(MergeTool, WarnsAboutAWindowsPackageAndAnEmptyForm)
{
    std::string stub = SyntheticStub();
    MakeWindowsStub(stub);
    WriteFileText(stubPath, stub);
    const std::string index = File("index.html", "<img src=LOGO.gif><h1>ZEL_REPLACE_NAME</h1>REPLACEPRODUCTS");
    const std::string logo = File("logo.gif", "GIF89a");
    // The merge succeeds despite the warnings.
    ASSERT_EQ(Merge({index, logo}), kExitOk) << err;
    const std::vector<std::string> warnings = Warnings(err);
    // The default output name does not end in .exe, which is worth a warning for a Windows stub.
    EXPECT_TRUE(AnyHolds(warnings, "the output \"" + outPath + "\" does not end in .exe")) << err;
    EXPECT_TRUE(AnyHolds(warnings, "the package has no product: its product form lists nothing")) << err;
    EXPECT_TRUE(AnyHolds(warnings, "uses ZEL_REPLACE_NAME, but no --publisher is given")) << err;
    // A Windows work folder ignores letter case: LOGO.gif is logo.gif there.
    EXPECT_EQ(warnings.size(), 3u) << err;

    outPath = Path("Book.EXE");
    // With an .EXE output, a product entry and --use-defaults, nothing at all is printed on
    // standard error.
    ASSERT_EQ(Merge({"--use-defaults", index, logo, "setup.exe=" + logo}), kExitOk) << err;
    EXPECT_EQ(err, "");
}

TEST_F(MergeTool, AFailedCreateSaysWhy)
{
    const std::string index = File("index.html", kIndexPage);
    // The folder "nofolder" is never created, so the output cannot be made next to where it should
    // go.
    outPath = Path("nofolder") + kPathSeparator + "x.run";
    EXPECT_EQ(Merge({index}), kExitRefused);
    // The message carries the system's own text for a missing file.
    EXPECT_NE(err.find("beside the output: " + std::string(std::strerror(ENOENT))), std::string::npos) << err;
}

TEST_F(MergeTool, VerifyFailsWhereTheStubWouldStopAtStart)
{
    const std::string index = File("index.html", kIndexPage);
    const std::string notes = File("notes.txt", "read me");
    // A valid package is built once, and each case damages a copy of its image.
    ASSERT_EQ(Merge({"--title", "Atlas", index, notes}), kExitOk) << err;
    const std::string good = ReadFileText(outPath);
    struct Case {
        const char* description;  // as the forger takes it; made without the builder's checks
        const char* fault;
    } cases[] = {
        {"name[0]=Index.html", "so the end user gets \"No HTML file in ebook\"; did you mean \"index.html\"?"},
        {"name[0]=start.html", "nothing is stored as \"index.html\" or \"index.htm\""},
        {"text[0]=\"<p>no tag</p>\"", "\"index.html\" has no REPLACEPRODUCTS tag"},
        {"size[0]=0", "has no REPLACEPRODUCTS tag"},
        {"text[0]=\"<p>\\x00REPLACEPRODUCTS</p>\"", "has no REPLACEPRODUCTS tag"},
        {"name[1]=index.htm", "\"index.htm\" has no REPLACEPRODUCTS tag"},
        {"count=0", "there are no product files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::string image = good;
        // Forge returns an empty string when it could apply the description.
        ASSERT_EQ(forge::Forge(image, c.description), "");
        WriteFileText(outPath, image);
        // Verify must fail on each damaged copy, name the fault on standard error and print
        // nothing on standard output.
        EXPECT_EQ(Run({"--verify", outPath}), kExitFailed);
        EXPECT_NE(err.find(c.fault), std::string::npos) << err;
        EXPECT_EQ(out, "");
    }
}

TEST_F(MergeTool, AProductTagAcrossTheFirstPieceReadIsFound)
{
    // The page is searched in pieces of 1 MiB: the tag begins 7 bytes before
    // the first piece ends.
    const std::string index = File("index.html", std::string((1 << 20) - 7, ' ') + "REPLACEPRODUCTS");
    ASSERT_EQ(Merge({index, File("notes.txt", "n")}), kExitOk) << err;
    EXPECT_EQ(Run({"--verify", outPath}), kExitOk) << err;
}

TEST_F(MergeTool, ListSaysThePlatformAndAnUnsetAlternateTitle)
{
    std::string stub = SyntheticStub();
    MakeWindowsStub(stub);
    WriteFileText(stubPath, stub);
    ASSERT_EQ(Run({"--list", stubPath}), kExitOk) << err;
    // Both lines are matched with their newlines, so the labels must stand as whole lines.
    EXPECT_NE(out.find("\nplatform: Windows 32-bit\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nalternate title: unset\n"), std::string::npos) << out;
}

TEST(MergeStubPlatform, ReadFromTheProgramHeader)
{
    // Builds a header starting with "MZ", whose field at 0x3C points to a PE signature at 0x80,
    // followed by the two given machine bytes.
    auto pe = [](const char* machine) {
        std::string head(0x100, '\0');
        Put(head, 0, "MZ", 2);
        SetU32(head, 0x3C, 0x80);
        Put(head, 0x80, "PE\0\0", 4);
        Put(head, 0x84, machine, 2);
        return head;
    };
    // Builds a 64-byte header with the ELF magic, the class and data bytes at 4 and 5, and the two
    // machine bytes at 18.
    auto elf = [](char elfClass, char data, const char* machine) {
        std::string head(64, '\0');
        Put(head, 0, "\x7f" "ELF", 4);
        head[4] = elfClass;
        head[5] = data;
        Put(head, 18, machine, 2);
        return head;
    };
    struct Case {
        std::string head;
        const char* described;
    } cases[] = {
        {pe("\x4c\x01"), "Windows 32-bit"},
        {pe("\x64\x86"), "Windows 64-bit (x86-64)"},
        {elf(2, 1, "\x3e\x00"), "Linux x86-64"},
        {elf(1, 1, "\x03\x00"), "Linux i386"},
        {elf(2, 1, "\xb7\x00"), "Linux AArch64"},
        {elf(2, 2, "\x00\x3e"), "Linux x86-64"},  // big-endian header
        {std::string("MZ") + std::string(100, '\0'), "unknown (neither a Windows nor a Linux program)"},
        {"\x7f" "EL", "unknown (neither a Windows nor a Linux program)"},
        {SyntheticStub(), "unknown (neither a Windows nor a Linux program)"},
    };
    for (const Case& c : cases) {
        // The reader takes unsigned bytes, so the string's characters are reinterpreted rather
        // than copied.
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.head.data());
        EXPECT_EQ(DescribeStubPlatform(ReadStubPlatform(bytes, c.head.size())), c.described) << c.described;
    }
}
