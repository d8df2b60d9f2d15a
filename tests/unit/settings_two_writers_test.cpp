// Two runs of the same title writing settings at the same moment, as real
// processes: each write is a read, a change and a replace of the one ini file,
// so without serialising them one run's value can vanish under the other's.
// The writers are this test binary started again with a variable set; they
// write before the test framework starts and end there.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr char kWriterVariable[] = "LARKSPAN_SETTINGS_WRITER";
constexpr char kRegistryKey[] = "Fernhollow";
constexpr char kTitle[] = "Two Writers";
constexpr int kWritesEach = 200;
// The writers start together: each waits for the end of this descriptor's pipe.
constexpr int kStartFd = 3;

// A writer: kWritesEach values of its own, each in a write of its own.
int WriteEntries(const std::string& who)
{
    char go = 0;
    if (read(kStartFd, &go, 1) < 0) return 3;
    close(kStartFd);
    for (int i = 0; i < kWritesEach; ++i) {
        const std::string entry = who + std::to_string(i);
        if (!NativePlatform().WriteProfileString(kRegistryKey, kTitle, "LU", entry, "value of " + entry)) return 2;
    }
    return 0;
}

// Runs before the test framework in a writer, which ends here.
[[maybe_unused]] const bool kRanAsWriter = [] {
    if (const char* who = std::getenv(kWriterVariable)) _exit(WriteEntries(who));
    return false;
}();

pid_t StartWriter(const std::string& who, int startFd)
{
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        if (std::string(*v).rfind(std::string(kWriterVariable) + "=", 0) != 0) variables.emplace_back(*v);
    }
    variables.push_back(std::string(kWriterVariable) + "=" + who);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, startFd, kStartFd);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int ExitCodeOf(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Settings in a folder of the test's own, which the writers inherit.
class PrivateConfig {
public:
    PrivateConfig() : folder_(fs::temp_directory_path() / ("larkspan-two-writers-" + std::to_string(getpid())))
    {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const char* saved = std::getenv("XDG_CONFIG_HOME");
        had_ = saved != nullptr;
        saved_ = saved ? saved : "";
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    }
    ~PrivateConfig()
    {
        if (had_) setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    PrivateConfig(const PrivateConfig&) = delete;
    PrivateConfig& operator=(const PrivateConfig&) = delete;
    const fs::path& Folder() const { return folder_; }

private:
    fs::path folder_;
    std::string saved_;
    bool had_ = false;
};

}  // namespace

TEST(SettingsTwoWriters, NoWriteOfEitherRunIsLost)
{
    const PrivateConfig config;
    int start[2];
    ASSERT_EQ(pipe2(start, O_CLOEXEC), 0);
    // Above the descriptor the writers read it from, so that theirs is a copy
    // without close-on-exec.
    const int readEnd = fcntl(start[0], F_DUPFD_CLOEXEC, kStartFd + 1);
    close(start[0]);
    ASSERT_GE(readEnd, 0);
    const pid_t first = StartWriter("A", readEnd);
    const pid_t second = StartWriter("B", readEnd);
    close(readEnd);
    close(start[1]);  // both go
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(ExitCodeOf(first), 0);
    EXPECT_EQ(ExitCodeOf(second), 0);

    int missing = 0;
    for (const char* who : {"A", "B"}) {
        for (int i = 0; i < kWritesEach; ++i) {
            const std::string entry = who + std::to_string(i);
            if (NativePlatform().GetProfileString(kRegistryKey, kTitle, "LU", entry, "") != "value of " + entry) {
                ++missing;
            }
        }
    }
    EXPECT_EQ(missing, 0) << "of " << 2 * kWritesEach << " values";

    // The lock file stays beside the settings, as private as they are.
    struct stat st {};
    ASSERT_EQ(stat((config.Folder() / kRegistryKey / (std::string(kTitle) + ".ini.lock")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

#endif  // _WIN32
