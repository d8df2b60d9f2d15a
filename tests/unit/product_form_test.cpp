/*
 * Tests the HTML form the app builds for choosing a product from a package, and the decoding of
 * form-encoded text. FormFor seeds the fake platform's settings, installs a test package that
 * holds only names, and has a new CLarkspanApp build the form. OptionsOf and TailOf cut out the
 * part a case checks, so each table compares only the option list or the markup after the Activate
 * button. Each case makes its own FakePlatform, HeadlessBackend and AppState, so no settings or
 * boxes carry over between cases.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/larkspan_app.h"
#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "load_package_fixture.h"
#include "page/form_encoding.h"
#include "page/sentinel.h"

using testpkg::SettingKey;
using testpkg::TestPackage;

namespace {

// Builds the form over a directory of the given names (no payload needed).
std::string FormFor(FakePlatform& fake, const std::vector<std::string>& names,
                    std::optional<std::string> lastUsed = std::nullopt, std::optional<std::string> exitOnSel = std::nullopt,
                    bool extractOption = false)
{
    // A nullopt leaves the setting unwritten, which differs from a stored empty string (see the
    // "stored empty" case).
    if (lastUsed) fake.settings[SettingKey("LastUsed")] = *lastUsed;
    if (exitOnSel) fake.settings[SettingKey("ExitOnSel")] = *exitOnSel;
    TestPackage package;
    // Each entry has zero offset and size, so only the name matters to the form.
    for (const std::string& name : names) package.AddRaw(name, 0, 0);
    package.ExtractOption(extractOption);
    package.Install();
    CLarkspanApp app;
    return app.BuildProductForm();
}

// The options: what lies between the list's opening tag and its end.
std::string OptionsOf(const std::string& form)
{
    const std::string open = "<SELECT name=item tabindex=1>";
    // A missing marker returns a placeholder rather than letting substr throw, so the failing
    // EXPECT_EQ prints a readable value.
    const auto from = form.find(open);
    const auto to = form.find("</SELECT>");
    if (from == std::string::npos || to == std::string::npos) return "(no list)";
    // The length is to minus the end of the opening tag: with the tag at 10 (29 bytes) and the
    // closing tag at 50, the 11 bytes from 39 are returned.
    return form.substr(from + open.size(), to - from - open.size());
}

// Everything after the Activate button.
std::string TailOf(const std::string& form)
{
    const std::string button = "<input type=submit value=\"Activate\">";
    const auto at = form.find(button);
    // The tail runs to the end of the form: checkboxes, the closing form tag, any help script and
    // the table's closing tags.
    return at == std::string::npos ? "(no button)" : form.substr(at + button.size());
}

// The two spaces before name are where the checked variant puts "checked"; the match is byte for
// byte, so they must stay.
const std::string kExitBox =
    "<br><br><input type=checkbox  name=exit><font face=Arial size=2>Exit package on activating a product</font>";
const std::string kExitBoxChecked =
    "<br><br><input type=checkbox checked name=exit><font face=Arial size=2>Exit package on activating a "
    "product</font>";
// The extract box has a single space; when present it comes before the exit box.
const std::string kExtractBox =
    "<br><br><input type=checkbox name=extract><font face=Arial size=2>Extract product from package (not normally "
    "used)</font>";

}  // namespace

TEST(ProductForm, ExampleByteForByte)
{
    FakePlatform fake;
    HeadlessBackend ui;
    testpkg::AppState state;
    // Of these names, index.html is the page, Help.htm the help and logo.gif a picture; the other
    // three are options in directory order, with LastUsed "Manual" selected and ExitOnSel "1"
    // checking the exit box.
    const std::string form = FormFor(fake, {"index.html", "logo.gif", "Help.htm", "Setup.exe", "Manual.pdf", "page2.html"},
                                     "Manual", "1");
    const std::string expected =
        R"(<TABLE align=center border=2 style="BORDER-COLLAPSE: collapse" cellpadding=10><TR><TD align=center><BR>)"
        R"(<FORM name=appsel action="http://larkspan.invalid/activate" method="get"><SELECT name=item tabindex=1>)"
        R"(<OPTION>Setup</OPTION><OPTION selected>Manual</OPTION><OPTION>page2</OPTION>)"
        R"(</SELECT><input type=submit value="Activate">)"
        R"(<br><br><input type=checkbox checked name=exit><font face=Arial size=2>Exit package on activating a product</font>)"
        R"(</form>)"
        R"(<SCRIPT>function HelpWindow() { window.open('Help.htm', 'HelpWindow', 'resizable=yes,toolbar=no,)"
        R"(location=no,directories=no,status=no,menubar=no,scrollbars=yes'); return false; }</SCRIPT>)"
        R"(<FORM method=get target=_blank action=Help.htm onsubmit="return HelpWindow();">)"
        R"(<INPUT TYPE=submit value="Click Here For Help"></FORM>)"
        R"(</td></tr></table>)";
    EXPECT_EQ(form, expected);
    // Ties the action in the expected text to kSentinelAction, so the literal and the constant
    // cannot drift apart.
    EXPECT_NE(form.find(std::string("action=\"") + kSentinelAction + "\""), std::string::npos);
    // Building the form shows no message box.
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST(ProductForm, WhichOptionsAndWhichOneIsSelected)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::optional<std::string> lastUsed;
        // The expected text between the list's opening and closing tags; empty means a list with
        // no options.
        std::string options;
    } cases[] = {
        {"no product entries: an empty list", {"index.html", "a.jpg", "B.GIF", "help.htm", "index.htm"}, "x", ""},
        {"nothing used yet: the first product", {"A.exe", "B.exe"}, std::nullopt,
         "<OPTION selected>A</OPTION><OPTION>B</OPTION>"},
        {"stored empty: the first product", {"index.html", "A.exe", "B.exe"}, "",
         "<OPTION selected>A</OPTION><OPTION>B</OPTION>"},
        {"the last used product", {"A.exe", "B.exe"}, "B", "<OPTION>A</OPTION><OPTION selected>B</OPTION>"},
        {"same product name twice: both marked", {"Setup.exe", "Setup.zip"}, "Setup",
         "<OPTION selected>Setup</OPTION><OPTION selected>Setup</OPTION>"},
        {"naming no product: none marked", {"A.exe", "B.exe"}, "Gone", "<OPTION>A</OPTION><OPTION>B</OPTION>"},
        {"letter case counts", {"Manual.pdf"}, "manual", "<OPTION>Manual</OPTION>"},
        {"Index.html is a product", {"Index.html", "index.html"}, std::nullopt, "<OPTION selected>Index</OPTION>"},
        {"pages other than index and help are products", {"guide.HTM", "readme", "my.book.pdf"}, "readme",
         "<OPTION>guide</OPTION><OPTION selected>readme</OPTION><OPTION>my.book</OPTION>"},
        // The stored item is form-encoded as the browser sent it.
        {"a space arrives as plus", {"My Book.pdf", "Other.exe"}, "My+Book",
         "<OPTION selected>My Book</OPTION><OPTION>Other</OPTION>"},
        {"per-cent sequences", {"A+B.exe", "50% off.pdf"}, "A%2BB", "<OPTION selected>A+B</OPTION><OPTION>50% off</OPTION>"},
        {"names are not escaped", {"R&D <new>.exe"}, "R%26D+%3Cnew%3E", "<OPTION selected>R&D <new></OPTION>"},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        HeadlessBackend ui;
        testpkg::AppState state;
        // Streaming c.what names the failing case in the test output.
        EXPECT_EQ(OptionsOf(FormFor(fake, c.names, c.lastUsed)), c.options) << c.what;
    }
}

TEST(ProductForm, CheckboxesAndHelpButton)
{
    // The help markup for HELP.HTML: the name appears as stored, upper case included, in both
    // window.open and the form's action.
    const std::string help = [] {
        return std::string("<SCRIPT>function HelpWindow() { window.open('HELP.HTML', 'HelpWindow', "
                           "'resizable=yes,toolbar=no,location=no,directories=no,status=no,menubar=no,scrollbars=yes'"
                           "); return false; }</SCRIPT><FORM method=get target=_blank action=HELP.HTML onsubmit=\"return "
                           "HelpWindow();\"><INPUT TYPE=submit value=\"Click Here For Help\"></FORM>");
    }();
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::optional<std::string> exitOnSel;
        bool extractOption;
        // The expected text after the Activate button, as TailOf returns it.
        std::string tail;
    } cases[] = {
        {"exit box unchecked by default", {"A.exe"}, std::nullopt, false, kExitBox + "</form></td></tr></table>"},
        {"exit box unchecked after 0", {"A.exe"}, "0", false, kExitBox + "</form></td></tr></table>"},
        {"exit box checked after 1", {"A.exe"}, "1", false, kExitBoxChecked + "</form></td></tr></table>"},
        {"any nonzero checks it", {"A.exe"}, "7", false, kExitBoxChecked + "</form></td></tr></table>"},
        {"extract box only with the flag", {"A.exe"}, std::nullopt, true,
         kExtractBox + kExitBox + "</form></td></tr></table>"},
        {"help page as stored", {"HELP.HTML", "A.exe"}, std::nullopt, false,
         kExitBox + "</form>" + help + "</td></tr></table>"},
        {"a later help page replaces the button", {"help.htm", "HELP.HTML"}, std::nullopt, false,
         kExitBox + "</form>" + help + "</td></tr></table>"},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        HeadlessBackend ui;
        testpkg::AppState state;
        // No LastUsed is passed, since only the tail is compared.
        EXPECT_EQ(TailOf(FormFor(fake, c.names, std::nullopt, c.exitOnSel, c.extractOption)), c.tail) << c.what;
    }
}

TEST(DecodeFormText, Table)
{
    struct Case {
        const char* encoded;
        // Plus becomes a space and a per-cent sign with two hex digits in either case becomes that
        // byte; otherwise the sign stays, so "%zz%41" keeps "%zz" and decodes "%41" to "A".
        const char* plain;
    } cases[] = {
        {"Manual", "Manual"},
        {"My+Book", "My Book"},
        {"A%2BB%26c", "A+B&c"},
        {"%c3%a9t%C3%A9", "\xc3\xa9t\xc3\xa9"},
        {"100%", "100%"},     // a per-cent sign without two hex digits stays
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeFormText(c.encoded), c.plain) << c.encoded;
}
