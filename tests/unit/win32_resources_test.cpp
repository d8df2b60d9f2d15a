// The resources built into larkspan.exe, read back with the system's own
// resource calls from the stub beside the test program.
#ifdef _WIN32

#include "framework/win32/win32_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>

#include "larkspan_version.h"
#include "res/resource_strings.h"

namespace {

#pragma pack(push, 2)
// An icon group's directory as the resource compiler stores it.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
struct GroupIconDirectory {
    WORD reserved;
    WORD type;
    WORD count;
    GroupIconEntry entries[1];
};
#pragma pack(pop)

std::string StubPath()
{
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path = self;
    return path.substr(0, path.find_last_of('\\') + 1) + "larkspan.exe";
}

class StubResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = LoadLibraryExA(StubPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << "cannot open " << StubPath();
    }
    void TearDown() override
    {
        if (module) FreeLibrary(module);
    }

    std::string String(UINT id) const
    {
        char text[256] = {};
        const int length = LoadStringA(module, id, text, sizeof text);
        return std::string(text, static_cast<std::size_t>(length > 0 ? length : 0));
    }

    // The bytes of one resource, null when it is missing.
    const BYTE* Resource(LPCSTR type, WORD id, DWORD* size = nullptr) const
    {
        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
        if (!found) return nullptr;
        if (size) *size = SizeofResource(module, found);
        HGLOBAL loaded = LoadResource(module, found);
        return loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    }

    HMODULE module = nullptr;
};

TEST_F(StubResources, TemplateAndApplicationTitleStrings)
{
    EXPECT_EQ(String(IDR_MAINFRAME), kTemplateString);
    EXPECT_EQ(String(AFX_IDS_APP_TITLE), "Ebook");
}

TEST_F(StubResources, MenuHasTheOneLoadingItemWithThePrintCommand)
{
    HMENU menu = LoadMenuA(module, MAKEINTRESOURCEA(IDR_MAINFRAME));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 1);
    char text[32] = {};
    GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Loading....");
    EXPECT_EQ(GetMenuItemID(menu, 0), static_cast<UINT>(ID_FILE_PRINT));
    EXPECT_EQ(GetSubMenu(menu, 0), nullptr) << "the item must be a command, not a drop-down";
    DestroyMenu(menu);
}

TEST_F(StubResources, NoAcceleratorTable)
{
    EXPECT_EQ(Resource(MAKEINTRESOURCEA(9), IDR_MAINFRAME), nullptr);  // RT_ACCELERATOR
}

// Twelve images: 48, 32, 24 and 16 pixels, each at 16 colours, 256 colours
// and 32-bit, every one a loadable icon of the size and depth its entry says.
TEST_F(StubResources, IconGroupHasFourSizesAtThreeDepths)
{
    DWORD size = 0;
    const auto* group =
        reinterpret_cast<const GroupIconDirectory*>(Resource(MAKEINTRESOURCEA(14), IDR_MAINFRAME, &size));
    ASSERT_NE(group, nullptr);  // RT_GROUP_ICON
    ASSERT_EQ(group->type, 1);
    ASSERT_EQ(group->count, 12);
    ASSERT_GE(size, 6u + 12u * sizeof(GroupIconEntry));

    std::set<std::tuple<int, int>> found;
    for (int i = 0; i < group->count; ++i) {
        const GroupIconEntry& entry = group->entries[i];
        SCOPED_TRACE("image " + std::to_string(i));
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.colourCount, entry.bitCount == 4 ? 16 : 0);
        found.emplace(entry.width, entry.bitCount);

        DWORD imageSize = 0;
        const BYTE* image = Resource(MAKEINTRESOURCEA(3), entry.id, &imageSize);  // RT_ICON
        ASSERT_NE(image, nullptr);
        BITMAPINFOHEADER header;
        ASSERT_GE(imageSize, sizeof header);
        std::memcpy(&header, image, sizeof header);
        EXPECT_EQ(header.biWidth, entry.width);
        EXPECT_EQ(header.biHeight, 2 * entry.height);  // colour bits and mask
        EXPECT_EQ(header.biBitCount, entry.bitCount);

        HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image), imageSize, TRUE, 0x00030000, entry.width,
                                              entry.height, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr);
        if (icon) DestroyIcon(icon);
    }
    std::set<std::tuple<int, int>> expected;
    for (int pixels : {48, 32, 24, 16})
        for (int depth : {4, 8, 32}) expected.emplace(pixels, depth);
    EXPECT_EQ(found, expected);

    // The system picks an image of the group for the sizes it asks for.
    for (int pixels : {48, 32, 16}) {
        const int id = LookupIconIdFromDirectoryEx(const_cast<BYTE*>(reinterpret_cast<const BYTE*>(group)), TRUE,
                                                   pixels, pixels, LR_DEFAULTCOLOR);
        EXPECT_NE(id, 0) << pixels;
    }
}

// What Windows reads before it runs the stub: no elevation (which also keeps
// installer detection away from packages named Setup.exe), the current common
// controls, DPI awareness, and the Windows versions it was made for.
TEST_F(StubResources, ManifestAsksForNoElevationCommonControls6AndDpiAwareness)
{
    DWORD size = 0;
    const BYTE* bytes = Resource(MAKEINTRESOURCEA(24), 1, &size);  // RT_MANIFEST, the program's own
    ASSERT_NE(bytes, nullptr);
    const std::string manifest(reinterpret_cast<const char*>(bytes), size);
    for (const char* part : {
             "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
             "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
             "publicKeyToken=\"6595b64144ccf1df\"",
             "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
             "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>",
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
         }) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
    // One manifest only: a second one under another id would be ignored by
    // the loader, and a test passing on it would prove nothing.
    EXPECT_EQ(Resource(MAKEINTRESOURCEA(24), 2), nullptr);
}

// The file's properties: what the system's own version calls read from it.
TEST(StubVersion, NamesTheProductAndTheBuildsVersion)
{
    const std::string stub = [] {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        const std::string path = self;
        return path.substr(0, path.find_last_of('\\') + 1) + "larkspan.exe";
    }();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(stub.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource in " << stub;
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoA(stub.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    ASSERT_GE(fixedSize, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(LARKSPAN_VERSION_MINOR, LARKSPAN_VERSION_MAJOR)));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(0, LARKSPAN_VERSION_PATCH)));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const auto text = [&](const char* name) {
        char* value = nullptr;
        UINT length = 0;
        const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueA(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || !value) {
            return std::string("(missing)");
        }
        return std::string(value);
    };
    EXPECT_EQ(text("ProductName"), "Larkspan");
    EXPECT_EQ(text("ProductVersion"), LARKSPAN_VERSION_TEXT);
    EXPECT_EQ(text("FileVersion"), LARKSPAN_VERSION_TEXT);
    EXPECT_EQ(text("OriginalFilename"), "larkspan.exe");
    EXPECT_EQ(text("FileDescription"), "Larkspan package viewer");
}

}  // namespace

#endif  // _WIN32
