#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/larkspan_app.h"
#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "load_package_fixture.h"
#include "package/block_layout.h"
#include "package/branding.h"
#include "page/compose_index_page.h"
#include "page/text_replace.h"

using testpkg::TestPackage;

namespace {

const std::string kFocus = " onload=\"document.appsel.item.focus()\"";

// Expected pages are written with {FORM} where the product form goes.
std::string WithForm(std::string page, const std::string& form)
{
    for (auto at = page.find("{FORM}"); at != std::string::npos; at = page.find("{FORM}", at + form.size())) {
        page.replace(at, 6, form);
    }
    return page;
}

// Composed with the branding values and the app's form, as loading does.
std::optional<std::string> ComposeIndexPage(const std::string& page)
{
    std::string composed;
    if (ComposeIndexPage(page, brandingValues, TheApp().BuildProductForm(), composed) != ComposeResult::Composed) {
        return std::nullopt;
    }
    return composed;
}

class ComposeIndexPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        package.AddRaw("index.html", 0, 0).AddRaw("Setup.exe", 0, 0).AddRaw("Manual.pdf", 0, 0);
        package.Install();
        form = CLarkspanApp().BuildProductForm();
    }

    FakePlatform fake;
    HeadlessBackend ui;
    testpkg::AppState state;
    TestPackage package;
    std::string form;
};

}  // namespace

TEST_F(ComposeIndexPageTest, FocusOnTheFirstBodyTag)
{
    struct Case {
        const char* what;
        std::string page;
        std::string expected;
    } cases[] = {
        {"upper case tag, attribute in lower case", "<BODY bgColor=#2c4772>REPLACEPRODUCTS",
         "<BODY bgColor=#2c4772" + kFocus + ">{FORM}"},
        {"plain tag", "<html><body>REPLACEPRODUCTS</body></html>",
         "<html><body" + kFocus + ">{FORM}</body></html>"},
        {"first met inside a comment", "<!-- <body --><body>REPLACEPRODUCTS",
         "<!-- <body --" + kFocus + "><body>{FORM}"},
        {"an onload of its own is kept", "<Body onload=\"go()\">REPLACEPRODUCTS",
         "<Body onload=\"go()\"" + kFocus + ">{FORM}"},
        {"no body tag", "<p>REPLACEPRODUCTS</p>", "<p>{FORM}</p>"},
        {"body without a closing bracket", "REPLACEPRODUCTS <body", "{FORM} <body"},
    };
    for (const Case& c : cases) {
        const auto composed = ComposeIndexPage(c.page);
        ASSERT_TRUE(composed) << c.what;
        EXPECT_EQ(*composed, WithForm(c.expected, form)) << c.what;
    }
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(ComposeIndexPageTest, BrandingTagsMatchExactlyAndAnyNumberOfTimes)
{
    const auto composed = ComposeIndexPage(
        "<a href=\"ZEL_REPLACE_LINK\">ZEL_REPLACE_NAME</a> ZEL_REPLACE_EBOOKNAME|ZEL_REPLACE_EBOOKNAME "
        "zel_replace_name Zel_Replace_Link ZEL_REPLACE_NAMEZEL_REPLACE_NAME REPLACEPRODUCTS");
    ASSERT_TRUE(composed);
    EXPECT_EQ(*composed, WithForm("<a href=\"https://quillmark.example/books\">Quillmark Press</a> "
                                  "Harbour Lights|Harbour Lights zel_replace_name Zel_Replace_Link "
                                  "Quillmark PressQuillmark Press {FORM}",
                                  form));
}

TEST_F(ComposeIndexPageTest, BrandingPassesRunLinkThenNameThenTitle)
{
    // A value is seen only by the passes after the one that inserted it, and
    // goes in without escaping.
    brandingValues.publisherLink = "x?a=1&b=<ZEL_REPLACE_EBOOKNAME>";
    brandingValues.publisherName = "ZEL_REPLACE_LINK & ZEL_REPLACE_NAME";
    const auto composed = ComposeIndexPage("ZEL_REPLACE_LINK / ZEL_REPLACE_NAME REPLACEPRODUCTS");
    ASSERT_TRUE(composed);
    EXPECT_EQ(*composed, WithForm("x?a=1&b=<Harbour Lights> / ZEL_REPLACE_LINK & ZEL_REPLACE_NAME {FORM}", form));
}

TEST_F(ComposeIndexPageTest, EveryProductTagGetsAForm)
{
    const auto composed = ComposeIndexPage("<body>A REPLACEPRODUCTS B REPLACEPRODUCTSREPLACEPRODUCTS");
    ASSERT_TRUE(composed);
    EXPECT_EQ(*composed, WithForm("<body" + kFocus + ">A {FORM} B {FORM}{FORM}", form));
}

TEST_F(ComposeIndexPageTest, InsertedFormIsNotScannedAgain)
{
    // A product named like the tag lands in the form; the form is put in once.
    TestPackage tagged;
    tagged.AddRaw("REPLACEPRODUCTS.exe", 0, 0).Install();
    const std::string taggedForm = CLarkspanApp().BuildProductForm();
    ASSERT_NE(taggedForm.find("REPLACEPRODUCTS"), std::string::npos);
    const auto composed = ComposeIndexPage("[REPLACEPRODUCTS]");
    ASSERT_TRUE(composed);
    EXPECT_EQ(*composed, "[" + taggedForm + "]");
}

TEST_F(ComposeIndexPageTest, WithoutProductTagNothingIsComposed)
{
    const char* pages[] = {"<body>replaceproducts</body>", "<body>ZEL_REPLACE_NAME</body>", "", "REPLACE PRODUCTS"};
    for (const std::string page : pages) {
        std::string composed = "old";
        EXPECT_EQ(ComposeIndexPage(page, brandingValues, form, composed), ComposeResult::NoProductTag) << page;
        EXPECT_EQ(composed, "") << page;
    }
    EXPECT_TRUE(ui.Boxes().empty()) << "the composer shows nothing; loading says why";
}

// Each pass scans what the passes before it put in, so a page that repeats
// the link tag, with a link made of product tags, asks for a form per product
// tag per link tag: far more than any memory. It must end in a refusal, not a
// crash or an attempt to allocate it all (a 32-bit build would throw).
TEST_F(ComposeIndexPageTest, APageThatGrowsBeyondMemoryIsRefused)
{
    BrandingValues hostile = brandingValues;
    hostile.publisherLink.clear();
    while (hostile.publisherLink.size() + 15 <= block::kPublisherLinkSize - 1) hostile.publisherLink += "REPLACEPRODUCTS";
    std::string page = "<body>";
    for (int i = 0; i < 20000; ++i) page += "ZEL_REPLACE_LINK";
    const std::string bigForm(20000, 'F');
    std::string composed = "old";
    EXPECT_EQ(ComposeIndexPage(page, hostile, bigForm, composed), ComposeResult::OutOfMemory);
    EXPECT_EQ(composed, "");
}

TEST_F(ComposeIndexPageTest, ReadsTheSettingsEachTime)
{
    fake.settings[testpkg::SettingKey("LastUsed")] = "Manual";
    fake.settings[testpkg::SettingKey("ExitOnSel")] = "1";
    const auto composed = ComposeIndexPage("REPLACEPRODUCTS");
    ASSERT_TRUE(composed);
    EXPECT_NE(composed->find("<OPTION>Setup</OPTION><OPTION selected>Manual</OPTION>"), std::string::npos);
    EXPECT_NE(composed->find("<input type=checkbox checked name=exit>"), std::string::npos);
}

std::string ReplaceEvery(std::string_view text, std::string_view tag, std::string_view value, std::size_t* count)
{
    std::string out;
    EXPECT_TRUE(ReplaceEveryInto(text, tag, value, out, kMaxComposedPageSize, *count));
    return out;
}

TEST(ReplaceEvery, Table)
{
    struct Case {
        const char* text;
        const char* tag;
        const char* value;
        const char* expected;
        std::size_t count;
    } cases[] = {
        {"aXbXc", "X", "--", "a--b--c", 2},
        {"aaaa", "aa", "b", "bb", 2},      // non-overlapping, left to right
        {"aaa", "aa", "b", "ba", 1},
        {"XX", "X", "X", "XX", 2},         // the inserted value is not scanned again
        {"none", "X", "y", "none", 0},
        {"", "X", "y", "", 0},
        {"X", "X", "", "", 1},
    };
    for (const Case& c : cases) {
        std::size_t count = 99;
        EXPECT_EQ(ReplaceEvery(c.text, c.tag, c.value, &count), c.expected) << c.text << " / " << c.tag;
        EXPECT_EQ(count, c.count) << c.text << " / " << c.tag;
    }
}

TEST(ReplaceEvery, InsertionDuringThePass)
{
    struct Case {
        std::size_t at;
        const char* expected;
    } cases[] = {
        {0, "+aYYb>cYY"},
        {3, "aYYb+>cYY"},   // between two tags
        {6, "aYYb>cYY+"},   // at the very end
    };
    for (const Case& c : cases) {
        std::string out = "old contents";
        std::size_t count = 0;
        EXPECT_TRUE(ReplaceEveryInto("aXb>cX", "X", "YY", out, kMaxComposedPageSize, count, Insertion{c.at, "+"}));
        EXPECT_EQ(count, 2u);
        EXPECT_EQ(out, c.expected) << c.at;
    }
}

// The result's size is worked out before anything is copied; sizes that
// would pass the limit, or wrap a 32-bit size, are refused with nothing built.
TEST(ReplaceEvery, ResultsPastTheLimitAreRefused)
{
    struct Case {
        const char* text;
        std::size_t valueSize;
        std::size_t maxSize;
        bool fits;
    } cases[] = {
        {"aXbX", 3, 8, true},    // exactly the limit
        {"aXbX", 3, 7, false},   // one byte over
        {"aXbX", 0, 2, true},    // tags removed
        {"abcdefgh", 1, 7, false},  // the text alone is over
    };
    for (const Case& c : cases) {
        std::string out = "old";
        std::size_t count = 0;
        const std::string value(c.valueSize, 'v');
        EXPECT_EQ(ReplaceEveryInto(c.text, "X", value, out, c.maxSize, count), c.fits) << c.text << " " << c.maxSize;
        if (!c.fits) {
            EXPECT_EQ(out, "");
        }
    }
}
