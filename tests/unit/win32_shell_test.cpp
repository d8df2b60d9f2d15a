// Opening files through the shell with the win32 platform, under Wine: a real
// program started by its type's action, its process watched to its end, and
// files the shell cannot open.
#ifdef _WIN32

#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_platform.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kDeadline = 60s;
constexpr std::uint32_t kDeadlineMilliseconds = 60000;

bool WaitForFile(const fs::path& path)
{
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::string Read(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Answers the message boxes this process shows, from a thread of its own,
// while a call that shows them runs; keeps their texts.
class BoxAnswerer {
public:
    BoxAnswerer() : thread_([this] { Run(); }) {}
    ~BoxAnswerer() { Stop(); }

    // The texts of the boxes answered, once the answering has stopped.
    const std::vector<std::string>& Stop()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return texts_;
    }

private:
    void Run()
    {
        while (!stop_) {
            EnumWindows(Answer, reinterpret_cast<LPARAM>(this));
            std::this_thread::sleep_for(20ms);
        }
    }

    static BOOL CALLBACK Answer(HWND window, LPARAM parameter)
    {
        auto* self = reinterpret_cast<BoxAnswerer*>(parameter);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        char name[16] = {};
        GetClassNameA(window, name, sizeof name);
        if (process != GetCurrentProcessId() || std::string(name) != "#32770" || !IsWindowVisible(window))
            return TRUE;
        for (HWND answered : self->answered_) {
            if (answered == window) return TRUE;
        }
        HWND ok = GetDlgItem(window, IDOK);
        if (!ok) return TRUE;
        char text[512] = {};
        GetDlgItemTextA(window, 0xFFFF, text, sizeof text);  // the message's static text
        self->texts_.push_back(text);
        self->answered_.push_back(window);
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
        return TRUE;
    }

    std::atomic<bool> stop_{false};
    std::vector<std::string> texts_;
    std::vector<HWND> answered_;
    std::thread thread_;
};

class Win32ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device seed;
        folder_ = fs::temp_directory_path() / ("larkspan-shell-" + std::to_string(seed()));
        ASSERT_TRUE(fs::create_directory(folder_));
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(folder_, error);
    }

    // The probe helper, copied as a product would be: PATH.started once it
    // runs, PATH.release holding the exit code lets it end.
    fs::path CopyProbe(const std::string& name)
    {
        const fs::path self = platform_.GetModuleFileName();
        const fs::path product = folder_ / name;
        fs::copy_file(self.parent_path() / "larkspan_launch_probe.exe", product);
        return product;
    }

    fs::path folder_;
    Win32Platform platform_;
};

TEST_F(Win32ShellTest, StartsAProgramAndHandsBackItsProcess)
{
    const fs::path product = CopyProbe("Quick Reader.exe");
    ProcessHandle process = kNoProcess;
    ASSERT_TRUE(platform_.ShellExecuteEx(product.string(), process));
    ASSERT_NE(process, kNoProcess);

    ASSERT_TRUE(WaitForFile(product.string() + ".started"));
    // Without parameters, and in our working folder rather than the product's.
    EXPECT_EQ(Read(product.string() + ".started"), "cwd=" + fs::current_path().string() + "\nargs=0\n");

    std::uint32_t code = 0;
    ASSERT_TRUE(platform_.GetExitCodeProcess(process, code));
    EXPECT_EQ(code, kStillActive);
    EXPECT_EQ(platform_.WaitForSingleObject(process, 0), WaitResult::Timeout);

    std::ofstream(product.string() + ".release") << 7;
    EXPECT_EQ(platform_.WaitForSingleObject(process, kDeadlineMilliseconds), WaitResult::Signaled);
    ASSERT_TRUE(platform_.GetExitCodeProcess(process, code));
    EXPECT_EQ(code, 7u);
    platform_.CloseHandle(process);
}

TEST_F(Win32ShellTest, FilesTheShellCannotOpenFail)
{
    std::ofstream(folder_ / "x.qqqzz") << "no program opens this";
    const struct {
        const char* what;
        fs::path file;
    } cases[] = {
        {"no program for the type", folder_ / "x.qqqzz"},
        {"missing file", folder_ / "missing.exe"},
    };
    for (const auto& c : cases) {
        ProcessHandle process = 1234;
        BoxAnswerer answerer;
        EXPECT_FALSE(platform_.ShellExecuteEx(c.file.string(), process)) << c.what;
        EXPECT_EQ(process, kNoProcess) << c.what;
        // The shell explains the failure itself: nothing asked it to keep quiet.
        const std::vector<std::string>& texts = answerer.Stop();
        EXPECT_EQ(texts.size(), 1u) << c.what;
    }
}

}  // namespace

#endif
