// Hostile packages through the whole start-up, over the fake platform and the
// headless framework: a good package built by the package builder, rewritten
// from the same one-line descriptions the end-to-end run forges, is either
// refused with its message or shown, and in either case writes nothing outside
// its work folder and leaves no work folder behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>

#include "app/user_messages.h"
#include "app/cleanup.h"
#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "helpers/package_forge.h"
#include "load_package_fixture.h"
#include "merge/cli.h"
#include "merge_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr char kTitle[] = "Hostile Harbour";

const char kIndexPage[] =
    "<html><head><title>ZEL_REPLACE_EBOOKNAME</title></head>\n"
    "<body><h1>ZEL_REPLACE_EBOOKNAME</h1>\n"
    "<p>Published by <a href=\"ZEL_REPLACE_LINK\">ZEL_REPLACE_NAME</a></p>\n"
    "<p><img src=\"logo.gif\"></p>\n"
    "REPLACEPRODUCTS\n"
    "</body></html>\n";

constexpr char kNoMatch[] = "Damaged package: its contents do not match the digest it was built with";

// As in the end-to-end table: slot 0 holds index.html, slot 1 logo.gif (6
// bytes), slot 2 "Read Me.txt" (7 bytes). The outcome is "shown" (with,
// after a colon, a text the composed page holds) or the message; {length} is
// the forged file's length, {stub} where the payload begins, {TEXT*K} the
// text K times.
struct HostileCase {
    const char* name;
    const char* description;
    int exitCode;
    const char* caption;
    const char* outcome;
};

const HostileCase kCases[] = {
    {"good", "", 0, kTitle, "shown: <a href=\"https://quillmark.example/\">Quillmark Press</a>"},
    {"name-dotdot", "name[1]=..", 0, kTitle, "Damaged package: entry 1: the name \"..\" names a folder"},
    {"name-slash", "name[1]=../../../../../../../../../../../../tmp/larkspan-hostile-name-slash.gif", 0, kTitle,
     "Damaged package: entry 1: the name \"../../../../../../../../../../../../tmp/larkspan-hostile-name-slash.gif\" "
     "contains a path separator or a colon"},
    {"name-absolute", "name[1]=/tmp/larkspan-hostile-name-absolute.gif", 0, kTitle,
     "Damaged package: entry 1: the name \"/tmp/larkspan-hostile-name-absolute.gif\" contains a path separator or a "
     "colon"},
    {"name-backslash", R"(name[1]="..\\..\\larkspan-hostile-name-backslash.gif")", 0, kTitle,
     R"(Damaged package: entry 1: the name "..\..\larkspan-hostile-name-backslash.gif" contains a path separator or a colon)"},
    {"name-colon", "name[1]=logo.gif:larkspan-hostile-name-colon", 0, kTitle,
     "Damaged package: entry 1: the name \"logo.gif:larkspan-hostile-name-colon\" contains a path separator or a "
     "colon"},
    {"name-drive", "name[2]=C:x", 0, kTitle,
     "Damaged package: entry 2: the name \"C:x\" contains a path separator or a colon"},
    {"name-con", "name[2]=CON", 0, kTitle, "Damaged package: entry 2: the name \"CON\" is a device name"},
    {"name-aux", "name[1]=aux.txt", 0, kTitle, "Damaged package: entry 1: the name \"aux.txt\" is a device name"},
    {"name-lpt", "name[1]=\"LPT1 .gif\"", 0, kTitle, "Damaged package: entry 1: the name \"LPT1 .gif\" is a device name"},
    {"name-empty", "name[1]=\"\"", 0, kTitle, "Damaged package: entry 1: the name is empty"},
    {"name-unterminated", "name[1]=n*92", 0, kTitle, "Damaged package: entry 1: the name is not terminated"},
    {"name-control", R"(name[1]="bell\x07tab\t.gif")", 0, kTitle,
     "Damaged package: entry 1: the name contains a control character"},
    {"name-wildcard", R"(name[1]="what?.gif")", 0, kTitle,
     "Damaged package: entry 1: the name \"what?.gif\" contains one of < > \" | ? *, which file names cannot hold"},
    {"name-latin1", R"(name[1]="caf\xe9/larkspan-hostile-name-latin1.gif")", 0, kTitle,
     "Damaged package: entry 1: the name \"caf\xe9/larkspan-hostile-name-latin1.gif\" contains a path separator or a "
     "colon"},
    {"count-101", "count=101", 0, kTitle, "Damaged package: the directory lists 101 entries, more than 100"},
    {"count-max", "count=0xFFFFFFFF", 0, kTitle,
     "Damaged package: the directory lists 4294967295 entries, more than 100"},
    {"entry-past-end", "offset[1]=end", 0, kTitle,
     "Damaged package: entry 1: \"logo.gif\" reaches byte {length+6}, past the end of the {length}-byte program file"},
    {"entry-wraps", "offset[1]=0xFFFFFFF0 size[1]=0x20", 0, kTitle,
     "Damaged package: entry 1: \"logo.gif\" reaches byte 4294967312, past the end of the {length}-byte program file"},
    {"entry-size-max", "size[0]=0xFFFFFFFF", 0, kTitle,
     "Damaged package: entry 0: \"index.html\" reaches byte {stub+4294967295}, past the end of the {length}-byte "
     "program file"},
    {"index-empty", "size[0]=0", 0, kTitle, "Cannot find REPLACEPRODUCTS tag in index page"},
    {"index-no-tag", R"(text[0]="<html><body><h1>ZEL_REPLACE_EBOOKNAME</h1></body></html>")", 0, kTitle,
     "Cannot find REPLACEPRODUCTS tag in index page"},
    {"index-64mib", "page[0]=64M", 0, kTitle, "shown: <p id=end>Quillmark Press</p></body></html>"},
    {"branding-no-nul", "title=T*60 publisher=P*100 link=L*796", 0, "{T*60}", "shown: <a href=\"{L*796}\">{P*100}</a>"},
    {"branding-alt-no-nul", "title=\"\" alt-title=A*104", 0, "{A*104}",
     "shown: <a href=\"https://quillmark.example/\">Quillmark Press</a>"},
    {"branding-stale", "title=Tampered checksum=keep", 1, "Ebook", "Branding check failure (software corrupted)"},
    {"cut-in-payload", "truncate=end-58", 0, kTitle,
     "Damaged package: entry 1: \"logo.gif\" reaches byte {length+3}, past the end of the {length}-byte program file"},
    {"digest-flip-index", "flip[0]=60", 0, kTitle,
     "Damaged package: entry 0 (\"index.html\") does not match its digest"},
    {"digest-flip-picture", "flip[1]=0", 0, kTitle, "Damaged package: entry 1 (\"logo.gif\") does not match its digest"},
    // A product is checked when it is chosen, not at start-up.
    {"digest-flip-product", "flip[2]=6", 0, kTitle, "shown: <a href=\"https://quillmark.example/\">Quillmark Press</a>"},
    {"digest-directory", "name[1]=logo.gie digest=keep", 0, kTitle, kNoMatch},
    {"digest-wrong", "digest=wrong", 0, kTitle, kNoMatch},
    {"digest-flip-table", "flip-file=end-1", 0, kTitle, kNoMatch},
    {"digest-flip-image-size", "flip-directory=108", 0, kTitle, kNoMatch},
    // Outside the branding checksum, inside the stub's image.
    {"digest-alt-title", "alt-title=Zed digest=keep", 0, kTitle, kNoMatch},
    {"digest-flip-directory-place", "flip-directory=104", 0, kTitle,
     "Damaged package: the directory in the program file is not the one the program carries"},
    {"digest-table-past-end", "table=end", 0, kTitle,
     "Damaged package: its digest table reaches byte {length+48}, past the end of the {length}-byte program file"},
    {"digest-table-wraps", "table=0xFFFFFFF8", 0, kTitle,
     "Damaged package: its digest table reaches byte 4294967336, past the end of the {length}-byte program file"},
    {"digest-version", "version=3", 0, kTitle, "Damaged package: its digest has version 3, which this program cannot check"},
    {"tag-zeroed", "tag=none flip[1]=0", 0, kTitle, "shown: <a href=\"https://quillmark.example/\">Quillmark Press</a>"},
    {"tag-junk", "tag=junk flip[2]=6", 0, kTitle, "shown: <a href=\"https://quillmark.example/\">Quillmark Press</a>"},
};

// Every file and folder under a folder, with the size of each file.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> lines;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::string line = it->path().lexically_relative(folder).generic_string();
        if (it->is_regular_file()) line += " " + std::to_string(it->file_size());
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Entries of a folder (not below it) named like the case: the names that try
// to leave the work folder are all called larkspan-hostile-CASE.
std::vector<std::string> NamedLike(const fs::path& folder, const std::string& caseName)
{
    const std::string text = "larkspan-hostile-" + caseName;
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find(text) != std::string::npos) names.push_back(name);
    }
    return names;
}

// One start-up of a forged package, as the user would start it.
class HostileRun {
public:
    HostileRun() { fake.runThreads = false; }  // the cleanup thread's cycle has tests of its own

    ~HostileRun()
    {
        UseBlocksForTesting(nullptr, nullptr);
        AfxResetApplicationState();
        brandingValues = {};
        ResetCleanupState();
    }

    // The good package, built by the builder from the synthetic stub.
    std::string BuildGoodPackage()
    {
        const std::string source = fake.Root() + "source" + kPathSeparator;
        fs::create_directory(source);
        WriteFileText(source + "stub.bin", merge_test::SyntheticStub());
        WriteFileText(source + "index.html", kIndexPage);
        WriteFileText(source + "logo.gif", "GIF89a");
        WriteFileText(source + "notes.txt", "read me");
        const std::string good = source + "good.pkg";
        std::ostringstream out, err;
        const int code = RunMergeTool({"-o", good, "--stub", source + "stub.bin", "--title", kTitle, "--publisher",
                                       "Quillmark Press", "--link", "https://quillmark.example/",
                                       "index.html=" + source + "index.html", source + "logo.gif",
                                       "Read Me.txt=" + source + "notes.txt"},
                                      source + "larkspan-merge",
                                      out, err);
        EXPECT_EQ(code, kExitOk) << err.str();
        return ReadFileText(good);
    }

    // Places the forged file where the program looks for its own file, and
    // its blocks where the program reads them: the stub reads its blocks from
    // its loaded image, which holds the bytes the file holds.
    void Install(const forge::Bytes& image)
    {
        const forge::BlockPlaces at = forge::FindBlocks(image);
        ASSERT_NE(at.branding, std::string::npos);
        ASSERT_NE(at.directory, std::string::npos);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(at.branding), branding.size(), branding.begin());
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(at.directory), directory.size(), directory.begin());
        UseBlocksForTesting(branding.data(), directory.data());
        fake.modulePath = testpkg::TestPackage::ModulePath(fake);
        WriteFileText(ProgramFilePath(ShowStopMessage), image);
    }

    int Run()
    {
        CLarkspanApp app;
        try {
            return AfxWinMain(app, 0, nullptr, SW_SHOWNORMAL);
        } catch (const FakeExit& e) {
            return e.code;
        }
    }

    FakePlatform fake;
    HeadlessBackend ui;
    std::array<unsigned char, block::kBrandingSize> branding{};
    std::array<unsigned char, block::kDirectorySize> directory{};
};

void RunCase(const HostileCase& c)
{
    HostileRun run;
    forge::Bytes image = run.BuildGoodPackage();
    ASSERT_EQ(forge::Forge(image, c.description), "");
    run.Install(image);
    if (::testing::Test::HasFatalFailure()) return;

    const std::string caption = forge::ExpandOutcome(c.caption, image.size(), merge_test::kStubLength);
    const std::string outcome = forge::ExpandOutcome(c.outcome, image.size(), merge_test::kStubLength);
    const bool shown = outcome.starts_with("shown");
    const std::string contains = outcome.substr(std::min<std::size_t>(outcome.size(), 7));  // after "shown: "

    // The page as the view would show it, read while the program runs.
    std::string page;
    run.ui.onRun = [&](HeadlessBackend& ui) {
        if (!ui.navigations.empty()) page = ReadFileText(ui.navigations.back());
    };
    const std::vector<std::string> before = Listing(run.fake.Root());
    const fs::path temp = fs::temp_directory_path();
    const fs::path above = fs::path(run.fake.Root()).parent_path().parent_path();
    const std::vector<std::string> tempLike = NamedLike(temp, c.name);
    const std::vector<std::string> aboveLike = NamedLike(above, c.name);

    EXPECT_EQ(run.Run(), c.exitCode);

    const auto& boxes = run.ui.Boxes();
    if (shown) {
        EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        EXPECT_EQ(run.ui.navigations, std::vector<std::string>{workFolderPath + "index.html"});
        EXPECT_EQ(run.ui.caption, caption);
        EXPECT_NE(page.find("<h1>" + caption + "</h1>"), std::string::npos);
        EXPECT_NE(page.find(contains), std::string::npos) << contains;
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, outcome);
        EXPECT_EQ(boxes[0].caption, caption);
        EXPECT_EQ(boxes[0].style, MbOk | MbIconStop);
        EXPECT_TRUE(run.ui.navigations.empty());
    }
    // The work folder is gone and nothing else was written: not beside the
    // program file, not in the temporary directory, not above them.
    EXPECT_EQ(Listing(run.fake.Root()), before);
    EXPECT_EQ(NamedLike(temp, c.name), tempLike);
    EXPECT_EQ(NamedLike(above, c.name), aboveLike);
}

}  // namespace

TEST(HostilePackage, RefusedWithItsMessageOrShownAndNothingWrittenOutside)
{
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        RunCase(c);
    }
}

// The builder seals what it builds, and the forger's own statement of the
// digest gives the same bytes: the builder, the stub and the forged cases all
// agree on what the digest covers.
TEST(HostilePackage, TheBuildersSealIsTheDigestAsDefined)
{
    HostileRun run;
    const forge::Bytes good = run.BuildGoodPackage();
    const forge::BlockPlaces at = forge::FindBlocks(good);
    ASSERT_TRUE(forge::CarriesDigestTag(good, at.directory));
    EXPECT_EQ(forge::U32In(good, at.directory + forge::kDigestVersionAt), 2u);
    // The builder puts the table behind the last entry, as the forger does.
    EXPECT_EQ(forge::U32In(good, at.directory + forge::kDigestTableAt) + 3 * 16, good.size());
    forge::Bytes resealed = good;
    resealed.replace(good.size() - 16, 16, 16, '\0');
    resealed.replace(at.directory + forge::kDigestAt, 16, 16, '\0');
    ASSERT_TRUE(forge::SealPayload(resealed, at.directory));
    EXPECT_EQ(resealed, good);
}

// The forger's own arithmetic: the checksum it writes is the one the stub
// checks, and a block it seals passes.
TEST(HostilePackage, ForgedBrandingPassesTheStubsCheck)
{
    HostileRun run;
    forge::Bytes image = run.BuildGoodPackage();
    ASSERT_EQ(forge::Forge(image, "title=T*60 publisher=P*100 link=L*796 alt-title=A*104"), "");
    const auto* b = reinterpret_cast<const unsigned char*>(image.data()) + forge::FindBlocks(image).branding;
    EXPECT_EQ(forge::BrandingChecksum(b), BrandingChecksum(b));
    BrandingValues values;
    ASSERT_TRUE(DecodeBranding(b, values));
    EXPECT_EQ(values.title, std::string(60, 'T'));
    EXPECT_EQ(values.publisherName, std::string(100, 'P'));
    EXPECT_EQ(values.publisherLink, std::string(796, 'L'));

    std::array<unsigned char, block::kBrandingSize> zero{};
    EXPECT_EQ(forge::BrandingChecksum(zero.data()), 0x159636E2u);
}
