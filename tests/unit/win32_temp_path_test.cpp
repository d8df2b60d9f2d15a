// The temporary directory of the win32 platform when its path holds
// characters the ANSI code page cannot express: the short form, plain ASCII,
// names the same folder; a path the code page can express stays as it is.
#ifdef _WIN32

#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/win32/win32_platform.h"

namespace {

// Sets TMP (which the system reads first) for one test and restores it.
class TempVariable {
public:
    TempVariable()
    {
        const DWORD n = GetEnvironmentVariableW(L"TMP", nullptr, 0);
        had_ = n > 0;
        if (had_) {
            old_.resize(n);
            old_.resize(GetEnvironmentVariableW(L"TMP", old_.data(), n));
        }
    }
    ~TempVariable() { SetEnvironmentVariableW(L"TMP", had_ ? old_.c_str() : nullptr); }
    void Set(const std::wstring& value) { SetEnvironmentVariableW(L"TMP", value.c_str()); }

private:
    bool had_ = false;
    std::wstring old_;
};

std::wstring SystemTemp()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    return std::wstring(buffer, n);
}

bool IsAscii(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x80 || c == '?') return false;
    }
    return true;
}

}  // namespace

TEST(Win32TempPath, AFolderTheCodePageCannotNameIsGivenByItsShortForm)
{
    if (GetACP() == CP_UTF8) GTEST_SKIP() << "the ANSI code page is UTF-8: every path can be expressed";
    std::random_device seed;
    const std::wstring base = SystemTemp() + L"larkspan-" + std::to_wstring(seed());
    // Cyrillic, Greek and Chinese: no single-byte code page holds all three.
    const std::wstring odd = base + L"-\u0416\u03bb\u65e5 temp folder\\";
    const std::wstring plain = base + L"-Caf\u00e9\\";
    ASSERT_TRUE(CreateDirectoryW(odd.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));

    {
        TempVariable tmp;
        Win32Platform platform;
        std::string path;

        tmp.Set(odd);
        ASSERT_TRUE(platform.GetTempPath(path));
        EXPECT_TRUE(IsAscii(path)) << path;
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(path.back(), '\\');
        // The same folder: what is made through the short form shows in the long one.
        EXPECT_TRUE(CreateDirectoryA((path + "Package1").c_str(), nullptr)) << path;
        EXPECT_NE(GetFileAttributesW((odd + L"Package1").c_str()), INVALID_FILE_ATTRIBUTES) << path;
        RemoveDirectoryW((odd + L"Package1").c_str());

        // Expressible in the ANSI code page (é is in every Western one): the
        // long form, as the system gives it.
        if (GetACP() == 1252) {
            tmp.Set(plain);
            ASSERT_TRUE(platform.GetTempPath(path));
            const std::string expected = [&] {
                char ansi[MAX_PATH];
                const int n = WideCharToMultiByte(CP_ACP, 0, plain.c_str(), -1, ansi, MAX_PATH, nullptr, nullptr);
                return std::string(ansi, n > 0 ? n - 1 : 0);
            }();
            EXPECT_EQ(path, expected);
            EXPECT_NE(path.find("Caf\xe9\\"), std::string::npos) << path;
        }
    }
    RemoveDirectoryW(odd.c_str());
    RemoveDirectoryW(plain.c_str());
}

#endif  // _WIN32
