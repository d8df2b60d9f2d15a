// The browser view over the headless framework and the fake platform: which
// addresses it takes from the browser and what follows (settings, extraction,
// launch, close), and the input guard's verdict on each message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/cleanup.h"
#include "package_scene.h"
#include "page/sentinel.h"
#include "ui/larkspan_view.h"
#include "ui/query_fields.h"

using testpkg::Scene;
using testpkg::SettingKey;
using testpkg::TestPackage;

namespace {

const std::string S = kSentinelAction;

TEST(QueryFields, AsTheFormSendsThemAndOtherwise)
{
    struct Case {
        std::string address;
        std::string withoutQuery;
        std::string item, exit, extract;
    } cases[] = {
        {S + "?item=Tool&exit=on", S, "Tool", "on", ""},
        {S + "?item=Tool&extract=on&exit=on", S, "Tool", "on", "on"},
        {S + "?item=My+Tool", S, "My+Tool", "", ""},            // never decoded
        {S + "?item=Tom+%26+Jerry", S, "Tom+%26+Jerry", "", ""},
        {S + "?xitem=A&item=B", S, "A", "", ""},                 // a plain search: inside xitem=
        {S + "?item=&exit=on", S, "", "on", ""},
        {S + "?item=A&exit=", S, "A", "", ""},
        {S, S, "", "", ""},                                      // no query at all
        {"item=A&exit=on", "item=A&exit=on", "A", "on", ""},     // no '?': the whole address is searched
        {S + "?a=1?item=B&exit=on", S + "?a=1", "B", "on", ""},  // after the last '?'
        {S + "?item=A=B&c", S, "A=B", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddressWithoutQuery(c.address), c.withoutQuery) << c.address;
        EXPECT_EQ(QueryFieldOf(c.address, "item"), c.item) << c.address;
        EXPECT_EQ(QueryFieldOf(c.address, "exit"), c.exit) << c.address;
        EXPECT_EQ(QueryFieldOf(c.address, "extract"), c.extract) << c.address;
    }
}

class ViewTest : public ::testing::Test, public Scene {
protected:
    ViewTest()
    {
        ResetCleanupState();
        workFolderPath = fake.Root() + "work" + kPathSeparator;  // the scene made it
        package.Add("index.html", "<body>REPLACEPRODUCTS")
            .Add("Tool.exe", "tool")
            .Add("My Tool.exe", "my tool")
            .Add("Tom & Jerry.exe", "cartoon");
        package.Install();
        package.WriteProgramFile(fake);
        CREATESTRUCT cs;
        ui.CreateFrame(frame, cs);
        ui.CreateView(view, frame);
        app.m_pMainWnd = &frame;
        ResetControlKeyFlag();
    }
    ~ViewTest() override
    {
        ResetCleanupState();
        ResetControlKeyFlag();
    }

    std::string Setting(const std::string& entry)
    {
        const auto found = fake.settings.find(SettingKey(entry));
        return found == fake.settings.end() ? "(unset)" : found->second;
    }

    TestPackage package;
    CFrameWnd frame;
    CLarkspanView view;
};

}  // namespace

TEST_F(ViewTest, SubmissionsAreCancelledRememberedAndCarriedOut)
{
    struct Case {
        std::string address;
        bool intercepted;
        std::string exitOnSel, lastUsed;  // "(unset)" when not written
        std::vector<std::string> launched;  // work folder names
        std::string message;                // the last box, if any
        bool closes;
    } cases[] = {
        {S + "?item=Tool&exit=on", true, "1", "Tool", {"Tool.exe"}, "", true},
        {S + "?item=My+Tool", true, "0", "My+Tool", {"My Tool.exe"}, "", false},
        {S + "?item=Tom+%26+Jerry", true, "0", "Tom+%26+Jerry", {"Tom & Jerry.exe"}, "", false},
        {S + "?item=Tool&exit=", true, "0", "Tool", {"Tool.exe"}, "", false},
        {S + "?xitem=A&item=B", true, "0", "A", {}, "Product selection error", false},
        {S + "?item=&exit=on", true, "1", "", {}, "No product selected", false},
        {S, true, "0", "", {}, "No product selected", false},
        // Not the sentinel: letter case, an extra '/', two '?'; the browser goes on.
        {"HTTP://LARKSPAN.INVALID/activate?item=Tool", false, "(unset)", "(unset)", {}, "", false},
        {S + "/?item=Tool", false, "(unset)", "(unset)", {}, "", false},
        {S + "?item=A?item=Tool", false, "(unset)", "(unset)", {}, "", false},
        {"file:///tmp/index.html", false, "(unset)", "(unset)", {}, "", false},
    };
    for (const Case& c : cases) {
        fake.settings.clear();
        fake.launches.clear();
        ui.boxes.clear();
        ui.navigations.clear();
        ui.closeRequested = false;

        const bool cancelled = ui.FireNavigation(c.address);
        EXPECT_EQ(cancelled, c.intercepted) << c.address;
        EXPECT_EQ(ui.navigations.size(), c.intercepted ? 0u : 1u) << c.address;
        EXPECT_EQ(Setting("ExitOnSel"), c.exitOnSel) << c.address;
        EXPECT_EQ(Setting("LastUsed"), c.lastUsed) << c.address;
        std::vector<std::string> launched;
        for (const std::string& path : fake.launches) launched.push_back(path.substr(workFolderPath.size()));
        EXPECT_EQ(launched, c.launched) << c.address;
        if (c.message.empty()) {
            EXPECT_TRUE(ui.Boxes().empty()) << c.address;
        } else {
            ASSERT_FALSE(ui.Boxes().empty()) << c.address;
            EXPECT_EQ(ui.Boxes().back().text, c.message) << c.address;
        }
        EXPECT_EQ(ui.closeRequested, c.closes) << c.address;
    }
}

// With the extract box ticked the product is saved, never opened, and the
// exit box is remembered but not acted on.
TEST_F(ViewTest, AnExtractionSavesAndNeitherLaunchesNorCloses)
{
    const std::string chosen = fake.Root() + "Tool copy.exe";
    ui.answers = {IdYes};
    ui.savePaths = {chosen};
    EXPECT_TRUE(ui.FireNavigation(S + "?item=Tool&extract=on&exit=on"));
    EXPECT_EQ(ReadFileText(chosen), "tool");
    EXPECT_TRUE(fake.launches.empty());
    EXPECT_FALSE(ui.closeRequested);
    EXPECT_EQ(Setting("ExitOnSel"), "1");
    EXPECT_EQ(Setting("LastUsed"), "Tool");
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[1].text, "File extracted successfully");
}

// A launch that fails keeps the program open even with the exit box ticked.
TEST_F(ViewTest, AFailedLaunchKeepsTheProgramOpen)
{
    fake.FailAlways(FakePlatform::Op::ShellExecuteEx);
    EXPECT_TRUE(ui.FireNavigation(S + "?item=Tool&exit=on"));
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Unable to activate software Tool.exe");
    EXPECT_FALSE(ui.closeRequested);
    EXPECT_EQ(processCount.load(), 0);
}

// The remembered choice comes back in the next start's form.
TEST_F(ViewTest, TheNextFormPreselectsTheChoiceAndTicksTheExitBox)
{
    EXPECT_TRUE(ui.FireNavigation(S + "?item=My+Tool&exit=on"));
    const std::string form = app.BuildProductForm();
    EXPECT_NE(form.find("<OPTION>Tool</OPTION><OPTION selected>My Tool</OPTION>"), std::string::npos) << form;
    EXPECT_NE(form.find("<input type=checkbox checked name=exit>"), std::string::npos) << form;
}

TEST_F(ViewTest, TheInputGuard)
{
    // ctrlHeld is what GetKeyState says of Ctrl when the message is taken.
    struct Step {
        unsigned message;
        unsigned key;
        bool ctrlHeld;
        bool swallowed;
        bool flagAfter;
    } steps[] = {
        {WM_RBUTTONDOWN, 0, false, true, false},
        {WM_RBUTTONUP, 0, false, true, false},
        {WM_RBUTTONDBLCLK, 0, false, true, false},
        {WM_KEYDOWN, 'A', false, false, false},
        {WM_KEYDOWN, VK_CONTROL, true, true, true},  // Ctrl itself
        {WM_KEYDOWN, 'P', true, true, true},         // Ctrl+P
        {WM_KEYDOWN, VK_CONTROL, true, true, true},  // auto-repeat
        {WM_KEYUP, 'P', true, false, true},          // key-ups of other keys pass
        {WM_SYSKEYDOWN, 'F', true, false, true},     // Alt combinations pass
        {WM_LBUTTONDOWN, 0, true, false, true},
        {WM_MOUSEWHEEL, 0, true, false, true},
        {WM_KEYUP, VK_CONTROL, false, false, false},  // clears, and passes
        {WM_KEYDOWN, 'P', false, false, false},
        {WM_KEYDOWN, VK_APPS, false, false, false},   // the context-menu key is not tested
        {WM_KEYDOWN, VK_F10, false, false, false},
        // Ctrl released in another application: the next key-down finds it
        // up, clears the flag and passes, and so does what it types.
        {WM_KEYDOWN, VK_CONTROL, true, true, true},
        {WM_KEYDOWN, 'A', false, false, false},
        {WM_CHAR, 'a', false, false, false},
        {WM_KEYUP, 'A', false, false, false},
        // Released elsewhere, then held again before coming back: the flag
        // stands for a Ctrl that is really down, so the key stays swallowed.
        {WM_KEYDOWN, VK_CONTROL, true, true, true},
        {WM_KEYDOWN, 'N', true, true, true},
        {WM_KEYDOWN, VK_RETURN, false, false, false},
    };
    int i = 0;
    for (const Step& s : steps) {
        ui.keysDown[VK_CONTROL] = s.ctrlHeld;
        const std::size_t passedBefore = ui.passedToControl.size();
        EXPECT_EQ(ui.SendMessage(s.message, s.key), s.swallowed) << "step " << i;
        EXPECT_EQ(ControlKeyFlag(), s.flagAfter) << "step " << i;
        EXPECT_EQ(ui.passedToControl.size(), passedBefore + (s.swallowed ? 0 : 1)) << "step " << i;
        ++i;
    }
}
