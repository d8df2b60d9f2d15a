/*
 * Drives the app's package loading through the Scene helpers and checks what it leaves behind:
 * which entries land in the work folder, the composed index page and its path, and the single
 * message box shown. Each test builds a TestPackage, hands it to Load (or installs it and calls
 * LoadPackage directly), then reads the results back through WorkFiles, Work, OnlyBox and
 * Composed. The cases cover which names are written, how the shown index page is picked, refusals
 * before the program file is read, write failures that stop at the failing entry, and broken
 * directories refused before any write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "app/user_messages.h"
#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "load_package_fixture.h"
#include "package_scene.h"
#include "package/block_layout.h"
#include "page/compose_index_page.h"

using testpkg::Scene;
using testpkg::StopBox;
using testpkg::TestPackage;

namespace {

// Holds both the title tag and the product tag. The first test shows the body tag gaining an
// onload handler, the title tag becoming "Harbour Lights" and the product tag becoming a table
// holding the product form. At 63 bytes, it also fixes the allocation size targeted in the
// memory-failure case below.
const std::string kIndexPage = "<html><body>ZEL_REPLACE_EBOOKNAME REPLACEPRODUCTS</body></html>";

// Each test gets its own Scene, with its own fake platform, app and UI recorder, so no work files
// or boxes carry over from one test to the next.
class LoadPackageTest : public ::testing::Test, public Scene {};

}  // namespace

TEST_F(LoadPackageTest, WritesPagesAndPicturesUnderTheirStoredNames)
{
    // Names are mixed in case and order on purpose. The expected set below shows that pages
    // (.html/.htm) and pictures (.jpg/.gif) are written whatever the letter case of their
    // extension, an empty picture included, while readme, .exe and .pdf entries are not.
    TestPackage package;
    package.Add("readme", "plain text")
        .Add("PHOTO.JPG", std::string("\xff\xd8\x00jpeg", 7))
        .Add("index.html", kIndexPage)
        .Add("setup.exe", "MZ program")
        .Add("Logo.Gif", "GIF89a")
        .Add("Help.HTML", "<p>help</p>")
        .Add("manual.pdf", "%PDF")
        .Add("guide.htm", "<p>guide</p>")
        .Add("empty.gif", "");
    ASSERT_TRUE(Load(package));
    // A successful load shows no message at all.
    EXPECT_EQ(OnlyBox(), "0 boxes");

    EXPECT_EQ(WorkFiles(),
              (std::set<std::string>{"PHOTO.JPG", "index.html", "Logo.Gif", "Help.HTML", "guide.htm", "empty.gif"}));
    // The explicit length keeps the zero byte inside the picture, so this proves binary content is
    // written whole rather than cut at the first zero.
    EXPECT_EQ(ReadFileText(Work("PHOTO.JPG")), std::string("\xff\xd8\x00jpeg", 7));
    EXPECT_EQ(ReadFileText(Work("Logo.Gif")), "GIF89a");
    EXPECT_EQ(ReadFileText(Work("Help.HTML")), "<p>help</p>");
    EXPECT_EQ(ReadFileText(Work("guide.htm")), "<p>guide</p>");
    EXPECT_EQ(ReadFileText(Work("empty.gif")), "");

    EXPECT_EQ(app.indexPagePath, Work("index.html"));
    const std::string page = ReadFileText(app.indexPagePath);
    EXPECT_EQ(page, Composed(kIndexPage));
    EXPECT_NE(page.find("<body onload=\"document.appsel.item.focus()\">Harbour Lights <TABLE"), std::string::npos);
    // The options follow package order, with the first one selected and extensions cut. Pictures,
    // the index page and Help.HTML stay out of the list, but guide.htm appears in it.
    EXPECT_NE(page.find("<OPTION selected>readme</OPTION><OPTION>setup</OPTION><OPTION>manual</OPTION>"
                        "<OPTION>guide</OPTION></SELECT>"),
              std::string::npos);
    // Help.HTML is reached from the page through window.open instead of through the product form.
    EXPECT_NE(page.find("window.open('Help.HTML'"), std::string::npos);
}

TEST_F(LoadPackageTest, WithoutAnIndexPageNothingIsShownButLoadingSucceeds)
{
    // Without any index page, loading still returns true, writes nothing and leaves indexPagePath
    // empty.
    TestPackage onlyProducts;
    onlyProducts.Add("setup.exe", "MZ").Add("manual.pdf", "%PDF").Add("readme", "text");
    ASSERT_TRUE(Load(onlyProducts));
    EXPECT_TRUE(WorkFiles().empty());
    EXPECT_EQ(app.indexPagePath, "");

    // Letter case makes Index.html an ordinary page.
    TestPackage capitalised;
    capitalised.Add("Index.html", "<body>REPLACEPRODUCTS ZEL_REPLACE_NAME").Add("INDEX.HTM", "upper");
    ASSERT_TRUE(Load(capitalised));
    EXPECT_EQ(app.indexPagePath, "");
    EXPECT_EQ(ReadFileText(Work("Index.html")), "<body>REPLACEPRODUCTS ZEL_REPLACE_NAME");
    // Even with no usable index page, no message is shown.
    EXPECT_EQ(OnlyBox(), "0 boxes");
}

// Both pages are composed and written. indexPagePath ends on whichever one comes later in the
// directory, as the reversed package below shows.
TEST_F(LoadPackageTest, TwoIndexPagesAreBothWrittenAndTheHigherSlotIsShown)
{
    TestPackage package;
    package.Add("index.htm", "<body>first REPLACEPRODUCTS").Add("a.exe", "MZ").Add("index.html", "second REPLACEPRODUCTS");
    ASSERT_TRUE(Load(package));
    EXPECT_EQ(app.indexPagePath, Work("index.html"));
    EXPECT_EQ(ReadFileText(Work("index.htm")), Composed("<body>first REPLACEPRODUCTS"));
    EXPECT_EQ(ReadFileText(Work("index.html")), Composed("second REPLACEPRODUCTS"));

    TestPackage reversed;
    reversed.Add("index.html", "one REPLACEPRODUCTS").Add("index.htm", "two REPLACEPRODUCTS");
    ASSERT_TRUE(Load(reversed));
    EXPECT_EQ(app.indexPagePath, Work("index.htm"));
}

TEST_F(LoadPackageTest, AZeroByteEndsTheIndexPage)
{
    TestPackage package;
    package.Add("index.html", std::string("<body>REPLACEPRODUCTS\0 dropped ZEL_REPLACE_NAME", 48)).Add("a.exe", "MZ");
    ASSERT_TRUE(Load(package));
    EXPECT_EQ(ReadFileText(app.indexPagePath), Composed("<body>REPLACEPRODUCTS"));
}

TEST_F(LoadPackageTest, TheLaterOfTwoSameNamedEntriesWins)
{
    // Something longer is already there: it must be replaced, not overwritten in part.
    WriteFileText(Work("same.html"), "an older and much longer file");
    TestPackage package;
    package.Add("same.html", "first").Add("same.html", "second");
    ASSERT_TRUE(Load(package));
    // Reading back exactly "second" shows the later entry wins and the file is cut to its new
    // length.
    EXPECT_EQ(ReadFileText(Work("same.html")), "second");
}

TEST_F(LoadPackageTest, AFailedDeletionIsIgnored)
{
    // Every DeleteFile call on the fake fails, yet loading still succeeds and the page is written.
    fake.FailAlways(FakePlatform::Op::DeleteFile);
    TestPackage package;
    package.Add("a.html", "page");
    ASSERT_TRUE(Load(package));
    EXPECT_EQ(ReadFileText(Work("a.html")), "page");
}

TEST(LoadPackage, RefusalsBeforeTheProgramFileIsRead)
{
    // Every case gets a fresh Scene and package. The "unmerged and empty" case shows that the
    // unmerged check runs before the entry count is looked at.
    struct Case {
        const char* what;
        std::function<void(TestPackage&)> shape;
        std::string message;
    } cases[] = {
        {"unmerged, whatever the count",
         [](TestPackage& p) { p.Add("a.html", "x").Add("b.html", "y").Add("c.html", "z").Unmerged(); },
         "Stub not merged with any product files"},
        {"unmerged and empty", [](TestPackage& p) { p.Unmerged(); }, "Stub not merged with any product files"},
        {"no entries", [](TestPackage&) {}, "There are no product files in the package"},
    };
    for (const Case& c : cases) {
        Scene scene;
        TestPackage package;
        c.shape(package);
        package.Install();
        // No program file exists: a read would add "Unable to read file".
        scene.fake.modulePath = TestPackage::ModulePath(scene.fake);
        // The failure shows up both as a false return and as a single stop box carrying the case's
        // message.
        EXPECT_FALSE(scene.app.LoadPackage()) << c.what;
        EXPECT_EQ(scene.OnlyBox(), StopBox(c.message)) << c.what;
    }
}

TEST_F(LoadPackageTest, UnreadableProgramFile)
{
    TestPackage package;
    package.Add("a.html", "x");
    package.Install();
    fake.modulePath = TestPackage::ModulePath(fake);  // nothing is written there
    EXPECT_FALSE(app.LoadPackage());
    // The message names the program file path, and the box stays the only one shown.
    EXPECT_EQ(OnlyBox(), StopBox("Unable to read file: " + ProgramFilePath(ShowStopMessage)));
    // Nothing has been written when the program file cannot be read.
    EXPECT_TRUE(WorkFiles().empty());
}

TEST(LoadPackage, FailuresWhileWritingStopAtTheFailingEntry)
{
    const std::string picture = "GIF89a picture bytes";
    // Entries are written in the order first.html, index.html, pic.gif, last.html. `left` lists
    // what remains in the work folder once the fault has struck.
    struct Case {
        const char* what;
        std::function<void(FakePlatform&, const std::string& work)> fault;
        std::string message;  // "{work}" stands for the work folder
        std::set<std::string> left;
    } cases[] = {
        {"no memory for the index page copy",
         [](FakePlatform& f, const std::string&) {
             // Only the allocation of the page size plus 10 fails, which is 73 bytes for this
             // 63-byte page. By then first.html has already been written.
             f.FailWhen(FakePlatform::Op::HeapAlloc,
                        [](const std::string& size) { return size == std::to_string(kIndexPage.size() + 10); });
         },
         "Insufficient memory", {"first.html"}},
        {"index page cannot be created",
         [](FakePlatform& f, const std::string& work) {
             // Failing to create the index page gives a message naming its path, unlike the
             // generic one used for other entries.
             f.FailWhen(FakePlatform::Op::CreateFile, [work](const std::string& p) { return p == work + "index.html"; });
         },
         "Failed to write file {work}index.html", {"first.html"}},
        {"index page cannot be written",
         [](FakePlatform& f, const std::string&) {
             // The fault is matched on "<FORM", which only the composed index page contains. The
             // file was already created, so index.html remains in the folder.
             f.FailWhen(FakePlatform::Op::WriteFile,
                        [](const std::string& data) { return data.find("<FORM") != std::string::npos; });
         },
         "Failed to write file {work}index.html", {"first.html", "index.html"}},
        {"a page cannot be created",
         [](FakePlatform& f, const std::string& work) {
             // When the very first entry fails, nothing remains, and the message is the generic
             // one used for pages and pictures.
             f.FailWhen(FakePlatform::Op::CreateFile, [work](const std::string& p) { return p == work + "first.html"; });
         },
         "Unable to create temp files for package", {}},
        {"a picture cannot be written",
         [picture](FakePlatform& f, const std::string&) {
             // pic.gif is created before its write fails, and last.html is never reached.
             f.FailWhen(FakePlatform::Op::WriteFile, [picture](const std::string& data) { return data == picture; });
         },
         "Unable to create temp files for package", {"first.html", "index.html", "pic.gif"}},
    };
    for (const Case& c : cases) {
        Scene scene;
        // The fault is installed before the package is loaded, so it is in force from the first
        // platform call onward.
        c.fault(scene.fake, workFolderPath);
        TestPackage package;
        package.Add("first.html", "1").Add("index.html", kIndexPage).Add("pic.gif", picture).Add("last.html", "9");
        EXPECT_FALSE(scene.Load(package)) << c.what;

        std::string message = c.message;
        // 6 is the length of "{work}". Only the first occurrence is replaced.
        if (auto at = message.find("{work}"); at != std::string::npos) message.replace(at, 6, workFolderPath);
        EXPECT_EQ(scene.OnlyBox(), StopBox(message)) << c.what;
        EXPECT_EQ(scene.WorkFiles(), c.left) << c.what;  // later entries are never reached
    }
}

TEST_F(LoadPackageTest, IndexPageWithoutProductTagIsNotWritten)
{
    // The lowercase "replaceproducts" does not count as the tag. a.html, written earlier, stays,
    // and b.html after the index page is never reached.
    TestPackage package;
    package.Add("a.html", "x").Add("index.html", "<body>replaceproducts").Add("b.html", "y");
    EXPECT_FALSE(Load(package));
    EXPECT_EQ(OnlyBox(), StopBox("Cannot find REPLACEPRODUCTS tag in index page"));
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"a.html"});
    EXPECT_EQ(app.indexPagePath, "");
}

// A link made of product tags, repeated by the page: every pass rescans what
// the one before put in, so the page would grow to gigabytes. The 32-bit
// build used to end in an uncaught length error here.
TEST_F(LoadPackageTest, AnIndexPageThatWouldGrowBeyondMemoryIsRefused)
{
    brandingValues.publisherLink.clear();
    // Adds copies of the 15-byte tag only while one more still ends below kPublisherLinkSize, so
    // at least one byte of the field stays free.
    while (brandingValues.publisherLink.size() + 15 < block::kPublisherLinkSize) {
        brandingValues.publisherLink += "REPLACEPRODUCTS";
    }
    std::string page = "<body>";
    // Each of the 20000 link tags expands to the whole link, and each product tag inside that
    // expands to a form listing 60 long-named products.
    for (int i = 0; i < 20000; ++i) page += "ZEL_REPLACE_LINK";
    TestPackage package;
    package.Add("a.html", "x").Add("index.html", page);
    for (int i = 0; i < 60; ++i) package.Add("Product number " + std::to_string(i) + " with a long name.exe", "p");
    // The growth is refused with an ordinary stop box. The index page is not written, and only
    // a.html, which comes before it, remains.
    EXPECT_FALSE(Load(package));
    EXPECT_EQ(OnlyBox(), StopBox("Insufficient memory"));
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"a.html"});
    EXPECT_EQ(app.indexPagePath, "");
}

TEST(LoadPackage, ABrokenDirectoryIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* what;
        std::function<void(TestPackage&)> breakIt;
        const char* fault;  // part of the message
    } cases[] = {
        {"entry reaches past the end of the file",
         [](TestPackage& p) { p.AddRaw("late.html", static_cast<std::uint32_t>(p.FileBytes().size()) - 2, 3); },
         "past the end"},
        {"offset and size wrap around 32 bits", [](TestPackage& p) { p.AddRaw("wrap.gif", 0xFFFFFFF0u, 0x20); },
         "past the end"},
        {"name climbs out of the work folder", [](TestPackage& p) { p.AddRaw("../escape.html", 0, 1); },
         "path separator"},
        {"backslash in the name", [](TestPackage& p) { p.AddRaw("..\\escape.html", 0, 1); }, "path separator"},
        {"more entries than slots", [](TestPackage& p) { p.SetCount(101); }, "101 entries"},
        {"name without its end", [](TestPackage& p) {
             // Fills slot 3's name field with 'n' across its whole size, leaving no terminating
             // zero. SetCount(4) then brings that slot into the count alongside the three added
             // entries.
             std::memset(p.MutableDirectory() + block::SlotAt(3) + block::kEntryNameAt, 'n', block::kEntryNameSize);
             p.SetCount(4);
         },
         "not terminated"},
    };
    for (const Case& c : cases) {
        Scene scene;
        TestPackage package;
        package.Add("good.html", "fine").Add("index.html", kIndexPage).Add("pic.jpg", "jpeg");
        c.breakIt(package);
        EXPECT_FALSE(scene.Load(package)) << c.what;
        const auto boxes = scene.ui.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        // Using rfind with start position 0 tests that the text begins with "Damaged package: ".
        EXPECT_EQ(boxes[0].text.rfind("Damaged package: ", 0), 0u) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(c.fault), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].style, MbOk | MbIconStop);
        EXPECT_TRUE(scene.WorkFiles().empty()) << c.what;
        // Checks the package root as well, so a name with ".." cannot have placed a file outside
        // the work folder.
        EXPECT_FALSE(FileExists(scene.fake.Root() + "escape.html")) << c.what;
        EXPECT_EQ(scene.app.indexPagePath, "") << c.what;
    }
}
