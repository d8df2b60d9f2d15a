// The per-user settings of the real platform: the registry on Windows, an ini
// file under $XDG_CONFIG_HOME on Linux.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fake/fake_platform.h"
#include "framework/application.h"
#include "platform/platform.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr char kTitle[] = "Larkspan settings test";

#ifdef _WIN32
const std::string kAppKey = std::string("software\\Fernhollow\\") + kTitle;

void DeleteTestKey()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, kAppKey.c_str());
}
#endif

// Settings of a title of their own, in a place of their own, removed after.
class NativeSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallPlatform(&NativePlatform());  // the real platform, not a fake
        AfxSetRegistryKey("Fernhollow");
        AfxSetProfileName(kTitle);
#ifdef _WIN32
        DeleteTestKey();
#else
        config = fs::temp_directory_path() / ("larkspan-settings-" + std::to_string(::getpid()));
        fs::remove_all(config);
        fs::create_directories(config);
        Remember("XDG_CONFIG_HOME", savedXdg, hadXdg);
        Remember("HOME", savedHome, hadHome);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
#endif
    }

    void TearDown() override
    {
        AfxResetApplicationState();
#ifdef _WIN32
        // The e2e script reads what the round trip left, with the registry tool.
        if (!std::getenv("LARKSPAN_KEEP_TEST_SETTINGS")) DeleteTestKey();
#else
        Restore("XDG_CONFIG_HOME", savedXdg, hadXdg);
        Restore("HOME", savedHome, hadHome);
        std::error_code error;
        fs::remove_all(config, error);
#endif
    }

#ifndef _WIN32
    static void Remember(const char* name, std::string& value, bool& had)
    {
        const char* v = std::getenv(name);
        had = v != nullptr;
        value = v ? v : "";
    }
    static void Restore(const char* name, const std::string& value, bool had)
    {
        if (had) {
            setenv(name, value.c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    fs::path SettingsFile(const std::string& fileName) const { return config / "Fernhollow" / fileName; }

    fs::path config;
    std::string savedXdg, savedHome;
    bool hadXdg = false, hadHome = false;
#endif
};

// Values that a careless store would change: blanks at either end, line
// breaks, escape-like text, the key-file format's own characters, 8-bit text
// that is not UTF-8, and UTF-8.
const char* const kAwkwardTexts[] = {
    "",
    "My+Tool",
    "  blanks at both ends  ",
    "\ttab first",
    "\v\f other blanks first",
    "line\nbreak\r\nand more",
    "back\\slash \\n \\s \\x41 \\",
    "=#;[LU] key=value",
    "caf\xe9 cr\xe8me \x81\x9d",
    "\xc3\xa9t\xc3\xa9 \xe2\x82\xac",
    "%2B%26%3F",
};

// Integers stored as text, and what they read as with 7 for the default. The
// Linux store and the fake read them alike; a number above INT_MAX reads as a
// registry DWORD with the same bits does when read as an int.
struct StoredInteger {
    const char* text;
    int value;
};
const StoredInteger kStoredIntegers[] = {
    {"0", 0},
    {"-1", -1},
    {"+5", 5},
    {" 42 ", 42},
    {"2147483647", INT_MAX},
    {"-2147483648", INT_MIN},
    {"2147483648", INT_MIN},
    {"4294967295", -1},
    {"4294967296", 7},
    {"-2147483649", 7},
    {"99999999999999999999", 7},
    {"12abc", 7},
    {"0x10", 7},
    {"-", 7},
    {"", 7},
};

}  // namespace

TEST_F(NativeSettings, MissingValuesGiveTheCallersDefaults)
{
    EXPECT_EQ(AfxGetProfileInt("LU", "Terms", 0), 0);
    EXPECT_EQ(AfxGetProfileInt("LU", "ExitOnSel", 7), 7);
    EXPECT_EQ(AfxGetProfileString("LU", "LastUsed", ""), "");
    EXPECT_EQ(AfxGetProfileString("LU", "LastUsed", "fallback"), "fallback");

    // Another value present does not change that.
    ASSERT_TRUE(AfxWriteProfileInt("LU", "Terms", 1));
    EXPECT_EQ(AfxGetProfileInt("LU", "ExitOnSel", -3), -3);
    EXPECT_EQ(AfxGetProfileString("LU", "LastUsed", "fallback"), "fallback");
}

TEST_F(NativeSettings, IntegersRoundTrip)
{
    for (int value : {1, 0, -1, 42, INT_MAX, INT_MIN}) {
        ASSERT_TRUE(AfxWriteProfileInt("LU", "ExitOnSel", value)) << value;
        EXPECT_EQ(AfxGetProfileInt("LU", "ExitOnSel", 12345), value);
    }
}

TEST_F(NativeSettings, TextsRoundTripByteForByte)
{
    for (const std::string text : kAwkwardTexts) {
        ASSERT_TRUE(AfxWriteProfileString("LU", "LastUsed", text)) << text;
        EXPECT_EQ(AfxGetProfileString("LU", "LastUsed", "(default)"), text);
    }
}

TEST_F(NativeSettings, ValuesKeepToTheirOwnEntryAndTitle)
{
    ASSERT_TRUE(AfxWriteProfileInt("LU", "Terms", 1));
    ASSERT_TRUE(AfxWriteProfileInt("LU", "ExitOnSel", 0));
    ASSERT_TRUE(AfxWriteProfileString("LU", "LastUsed", "Manual"));
    ASSERT_TRUE(AfxWriteProfileString("LU", "LastUsed", "Setup"));  // replaced, not added
    EXPECT_EQ(AfxGetProfileInt("LU", "Terms", 0), 1);
    EXPECT_EQ(AfxGetProfileInt("LU", "ExitOnSel", 9), 0);
    EXPECT_EQ(AfxGetProfileString("LU", "LastUsed", ""), "Setup");

    // A text that is not a number reads as a missing integer.
    ASSERT_TRUE(AfxWriteProfileString("LU", "Word", "12abc"));
    EXPECT_EQ(AfxGetProfileInt("LU", "Word", 5), 5);

    // Another title sees none of it.
    AfxSetProfileName(std::string(kTitle) + " (other)");
    EXPECT_EQ(AfxGetProfileInt("LU", "Terms", 0), 0);
    EXPECT_EQ(AfxGetProfileString("LU", "LastUsed", ""), "");
#ifdef _WIN32
    RegDeleteTreeA(HKEY_CURRENT_USER, (kAppKey + " (other)").c_str());
#endif
}

#ifdef _WIN32

TEST_F(NativeSettings, StoredUnderTheUsersSoftwareKey)
{
    ASSERT_TRUE(AfxWriteProfileInt("LU", "Terms", 1));
    ASSERT_TRUE(AfxWriteProfileString("LU", "LastUsed", "My+Tool"));

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (kAppKey + "\\LU").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, number = 0, size = sizeof number;
    EXPECT_EQ(RegQueryValueExA(key, "Terms", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(number, 1u);
    char text[32] = {};
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExA(key, "LastUsed", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(text, "My+Tool");
    RegCloseKey(key);
}

#else

TEST_F(NativeSettings, OneIniFilePerTitleWithSlashesMadeSafe)
{
    AfxSetProfileName("Tools/Extras");
    ASSERT_TRUE(AfxWriteProfileInt("LU", "Terms", 1));
    ASSERT_TRUE(AfxWriteProfileString("LU", "LastUsed", "\xc3\xa9t\xc3\xa9"));
    ASSERT_TRUE(AfxWriteProfileString("LU", "Raw", "caf\xe9"));

    const fs::path file = SettingsFile("Tools_Extras.ini");
    ASSERT_TRUE(fs::is_regular_file(file));
    // UTF-8 is stored as any key-file reader expects it; other 8-bit bytes escaped.
    EXPECT_EQ(ReadFileText(file.string()), "[LU]\nTerms=1\nLastUsed=\xc3\xa9t\xc3\xa9\nRaw=caf\\xE9\n");
    // Atomic writes leave no temporary files behind, only the lock file the
    // writes take turns on; and the file is the user's alone.
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(file.parent_path())) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Tools_Extras.ini", "Tools_Extras.ini.lock"}));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(NativeSettings, ReadsWhatOtherKeyFileWritersWrite)
{
    fs::create_directories(SettingsFile("").parent_path());
    WriteFileText(SettingsFile(std::string(kTitle) + ".ini").string(),
                  "# kept\n[Other]\nx=1\n\n[LU]\nTerms = 1 \nLastUsed=\\sa\\\\b\\tc\n");
    EXPECT_EQ(AfxGetProfileInt("LU", "Terms", 0), 1);
    EXPECT_EQ(AfxGetProfileString("LU", "LastUsed", ""), " a\\b\tc");
    // A write keeps the comment and the other group.
    ASSERT_TRUE(AfxWriteProfileInt("LU", "ExitOnSel", 1));
    const std::string text = ReadFileText(SettingsFile(std::string(kTitle) + ".ini").string());
    EXPECT_EQ(text.rfind("# kept\n", 0), 0u) << text;
    EXPECT_NE(text.find("[Other]\nx=1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ExitOnSel=1"), std::string::npos) << text;
}

TEST_F(NativeSettings, ABrokenFileIsNeverOverwritten)
{
    const fs::path file = SettingsFile(std::string(kTitle) + ".ini");
    fs::create_directories(file.parent_path());
    const std::string broken = "[LU]\nTerms=1\nthis line is no key-value pair\n";
    WriteFileText(file.string(), broken);
    EXPECT_EQ(AfxGetProfileInt("LU", "Terms", 0), 0);
    EXPECT_FALSE(AfxWriteProfileInt("LU", "Terms", 1));
    EXPECT_FALSE(AfxWriteProfileString("LU", "LastUsed", "x"));
    EXPECT_EQ(ReadFileText(file.string()), broken);
}

TEST_F(NativeSettings, NamesTheFileCannotHoldAreRefusedAndLoseNothing)
{
    ASSERT_TRUE(AfxWriteProfileString("LU", "LastUsed", "Manual"));
    // Names GLib refuses, or would read back trimmed, as a comment, or as the
    // file's encoding: each write fails and reads as missing.
    const std::pair<const char*, const char*> refused[] = {
        {"L\x01U", "x"}, {"L\x7fU", "x"}, {"LU", "x\t"}, {"LU", "\vx"}, {"LU", "x\x1fy"}, {"LU", "#x"}, {"LU", "Encoding"},
    };
    for (const auto& [section, entry] : refused) {
        EXPECT_FALSE(AfxWriteProfileString(section, entry, "v")) << section << "/" << entry;
        EXPECT_EQ(AfxGetProfileString(section, entry, "(default)"), "(default)") << section << "/" << entry;
    }
    // Blanks inside a name and a '#' further in are fine.
    ASSERT_TRUE(AfxWriteProfileString("Other Group", "Key #2", "v"));
    EXPECT_EQ(AfxGetProfileString("Other Group", "Key #2", ""), "v");
    EXPECT_EQ(AfxGetProfileString("LU", "LastUsed", ""), "Manual");
}

TEST_F(NativeSettings, WhereTheFileGoesWithoutXdgConfigHome)
{
    setenv("HOME", config.c_str(), 1);
    for (const char* xdg : {"", "relative/config"}) {
        setenv("XDG_CONFIG_HOME", xdg, 1);
        ASSERT_TRUE(AfxWriteProfileInt("LU", "Terms", 1)) << xdg;
        EXPECT_TRUE(fs::is_regular_file(config / ".config" / "Fernhollow" / (std::string(kTitle) + ".ini"))) << xdg;
        EXPECT_FALSE(fs::exists("relative"));
    }
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AfxGetProfileInt("LU", "Terms", 0), 1);
}

TEST_F(NativeSettings, StoredIntegersReadAsTheFakeReadsThem)
{
    const fs::path file = SettingsFile(std::string(kTitle) + ".ini");
    fs::create_directories(file.parent_path());
    for (const StoredInteger& c : kStoredIntegers) {
        WriteFileText(file.string(), std::string("[LU]\nExitOnSel=") + c.text + "\n");
        EXPECT_EQ(AfxGetProfileInt("LU", "ExitOnSel", 7), c.value) << '"' << c.text << '"';
    }
}

TEST_F(NativeSettings, AnUnusableFolderFailsTheWriteQuietly)
{
    const fs::path notAFolder = config / "file";
    WriteFileText(notAFolder.string(), "x");
    setenv("XDG_CONFIG_HOME", notAFolder.c_str(), 1);
    EXPECT_FALSE(AfxWriteProfileInt("LU", "Terms", 1));
    EXPECT_EQ(AfxGetProfileInt("LU", "Terms", 4), 4);
}

TEST_F(NativeSettings, OnlyARegularFileIsRead)
{
    // A FIFO would block the opening reader until a writer came: start-up
    // would hang for good. It reads as unreadable, and is never replaced.
    const fs::path file = SettingsFile(std::string(kTitle) + ".ini");
    fs::create_directories(file.parent_path());
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(AfxGetProfileInt("LU", "Terms", 4), 4);
    EXPECT_EQ(AfxGetProfileString("LU", "LastUsed", "(default)"), "(default)");
    EXPECT_FALSE(AfxWriteProfileInt("LU", "Terms", 1));
    EXPECT_TRUE(fs::is_fifo(file));

    // A folder in its place reads as unreadable too.
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(AfxGetProfileInt("LU", "Terms", 4), 4);
    EXPECT_FALSE(AfxWriteProfileInt("LU", "Terms", 1));
}

TEST_F(NativeSettings, ALockHeldByAStuckRunCostsTheWriteNotTheWindow)
{
    ASSERT_TRUE(AfxWriteProfileString("LU", "LastUsed", "Manual"));
    const fs::path file = SettingsFile(std::string(kTitle) + ".ini");
    // Another open of the lock file is another holder, as another run is.
    const int held = open((file.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_FALSE(AfxWriteProfileInt("LU", "ExitOnSel", 1));
    EXPECT_FALSE(AfxWriteProfileString("LU", "LastUsed", "Other"));
    EXPECT_EQ(AfxGetProfileString("LU", "LastUsed", ""), "Manual");
    EXPECT_EQ(AfxGetProfileInt("LU", "ExitOnSel", 7), 7);
    close(held);
    // Once it is let go, writes go through again.
    EXPECT_TRUE(AfxWriteProfileString("LU", "LastUsed", "Other"));
    EXPECT_EQ(AfxGetProfileString("LU", "LastUsed", ""), "Other");
}

#endif

TEST(FakeSettings, KeepValuesPerTitleAndReadNonNumbersAsMissing)
{
    FakePlatform fake;
    AfxSetRegistryKey("Fernhollow");
    AfxSetProfileName("Atlas");
    EXPECT_TRUE(AfxWriteProfileInt("LU", "Terms", 1));
    EXPECT_TRUE(AfxWriteProfileString("LU", "LastUsed", "Tool"));
    EXPECT_EQ(fake.settings["Fernhollow\\Atlas\\LU\\Terms"], "1");
    EXPECT_EQ(fake.settings["Fernhollow\\Atlas\\LU\\LastUsed"], "Tool");
    EXPECT_EQ(AfxGetProfileInt("LU", "LastUsed", 3), 3);
    fake.settings["Fernhollow\\Atlas\\LU\\ExitOnSel"] = "1x";
    EXPECT_EQ(AfxGetProfileInt("LU", "ExitOnSel", 0), 0);
    fake.FailWhen(FakePlatform::Op::WriteProfile, [](const std::string& entry) { return entry == "Terms"; });
    EXPECT_FALSE(AfxWriteProfileInt("LU", "Terms", 0));
    EXPECT_EQ(AfxGetProfileInt("LU", "Terms", 0), 1);
    AfxResetApplicationState();
}

TEST(FakeSettings, StoredIntegersReadAsTheLinuxStoreReadsThem)
{
    FakePlatform fake;
    AfxSetRegistryKey("Fernhollow");
    AfxSetProfileName("Atlas");
    for (const StoredInteger& c : kStoredIntegers) {
        fake.settings["Fernhollow\\Atlas\\LU\\ExitOnSel"] = c.text;
        EXPECT_EQ(AfxGetProfileInt("LU", "ExitOnSel", 7), c.value) << '"' << c.text << '"';
    }
    AfxResetApplicationState();
}
