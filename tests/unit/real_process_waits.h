// For tests with real processes and files: where the helper programs are
// built, and polling for a state they bring about, up to a generous deadline.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace real_process {

// Longer than any step of such a test may take, on a loaded machine.
inline constexpr auto kPatience = std::chrono::seconds(60);

// The folder of the test program, where the helper programs are built too.
inline std::string BuildFolder()
{
    const std::string self = NativePlatform().GetModuleFileName();
    return self.substr(0, self.find_last_of(kPathSeparator) + 1);
}

// Polls until the condition holds; false when the patience runs out first.
template <class Condition>
bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline bool WaitForFile(const std::filesystem::path& path)
{
    return WaitUntil([&] {
        std::error_code error;
        return std::filesystem::exists(path, error);
    });
}

}  // namespace real_process
