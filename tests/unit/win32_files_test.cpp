// File status, times, attributes, new files and replacements of the win32
// platform on real files, under Wine. Wine keeps the times in the Linux file
// system, which has no creation time: it reads back as the last-write time
// there.
#ifdef _WIN32

#include "platform/win32/windows_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/win32/win32_platform.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kFileTimeTo1970 = 11644473600LL;
constexpr std::int64_t kTicksPerSecond = 10000000;
// Whole seconds since 1970: 2009-02-13, 2001-09-09 and 1996-07-30.
constexpr std::int64_t kPackageTime = 1234567890;
constexpr std::int64_t kAccessTime = 1000000000;
constexpr std::int64_t kOtherTime = 838700000;

FILETIME FileTimeAt(std::int64_t seconds, std::int64_t extraTicks = 0)
{
    const std::uint64_t ticks = std::uint64_t((seconds + kFileTimeTo1970) * kTicksPerSecond + extraTicks);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Sets all three times directly, for a known starting point.
void SetTimes(const std::string& path, const FILETIME& creation, const FILETIME& access, const FILETIME& write)
{
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(::SetFileTime(file, &creation, &access, &write));
    ::CloseHandle(file);
}

class Win32FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device seed;
        folder_ = fs::temp_directory_path() / ("larkspan-files-" + std::to_string(seed()));
        ASSERT_TRUE(fs::create_directory(folder_));
    }
    void TearDown() override
    {
        std::error_code error;
        // A hidden file is no obstacle, a read-only one would be.
        fs::remove_all(folder_, error);
    }

    std::string Write(const std::string& name, const std::string& content)
    {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }

    fs::path folder_;
    Win32Platform platform_;
};

TEST_F(Win32FilesTest, TimesRoundTripInWholeSecondsAndLeaveTheLastAccessAlone)
{
    const std::string path = Write("Manual.pdf", "product");
    // Half a second past each whole second: read back rounded down.
    SetTimes(path, FileTimeAt(kOtherTime, 5000000), FileTimeAt(kAccessTime, 5000000),
             FileTimeAt(kOtherTime, 5000000));
    FileStatus before;
    ASSERT_TRUE(platform_.GetFileStatus(path, before));
    EXPECT_EQ(before.lastWriteTime, kOtherTime);
    EXPECT_EQ(before.lastAccessTime, kAccessTime);

    ASSERT_TRUE(platform_.SetFileTime(path, kPackageTime, kPackageTime));
    FileStatus after;
    ASSERT_TRUE(platform_.GetFileStatus(path, after));
    EXPECT_EQ(after.creationTime, kPackageTime);
    EXPECT_EQ(after.lastWriteTime, kPackageTime);
    EXPECT_EQ(after.lastAccessTime, kAccessTime);
    EXPECT_EQ(after.attributes, before.attributes);
}

TEST_F(Win32FilesTest, CreationAndLastWriteTimesGoToTheirOwnFields)
{
    const std::string path = Write("Manual.pdf", "product");
    ASSERT_TRUE(platform_.SetFileTime(path, kOtherTime, kPackageTime));
    FileStatus status;
    ASSERT_TRUE(platform_.GetFileStatus(path, status));
    EXPECT_EQ(status.lastWriteTime, kPackageTime);
    // Windows keeps the creation time as set; under Wine it is the write time.
    EXPECT_TRUE(status.creationTime == kOtherTime || status.creationTime == kPackageTime) << status.creationTime;
}

TEST_F(Win32FilesTest, StatusAndTimesOfWhatCannotBeHad)
{
    const std::string missing = (folder_ / "missing.pdf").string();
    FileStatus status;
    EXPECT_FALSE(platform_.GetFileStatus(missing, status));
    EXPECT_FALSE(platform_.SetFileTime(missing, kPackageTime, kPackageTime));
    EXPECT_FALSE(platform_.SetFileAttributes(missing, kFileAttributeHidden));

    // A time before 1601 has no FILETIME: refused, the file left as it was.
    const std::string path = Write("Manual.pdf", "product");
    SetTimes(path, FileTimeAt(kOtherTime), FileTimeAt(kAccessTime), FileTimeAt(kOtherTime));
    EXPECT_FALSE(platform_.SetFileTime(path, -kFileTimeTo1970 - 1, -kFileTimeTo1970 - 1));
    ASSERT_TRUE(platform_.GetFileStatus(path, status));
    EXPECT_EQ(status.lastWriteTime, kOtherTime);

    ASSERT_TRUE(platform_.GetFileStatus(folder_.string(), status));
    EXPECT_NE(status.attributes & kFileAttributeDirectory, 0u);
}

TEST_F(Win32FilesTest, HiddenAttributeIsAddedReadBackAndTakenAway)
{
    const std::string path = Write("Reader.exe", "product");
    FileStatus status;
    ASSERT_TRUE(platform_.GetFileStatus(path, status));
    const std::uint32_t plain = status.attributes;
    EXPECT_EQ(plain & kFileAttributeHidden, 0u);

    ASSERT_TRUE(platform_.SetFileAttributes(path, plain | kFileAttributeHidden));
    ASSERT_TRUE(platform_.GetFileStatus(path, status));
    EXPECT_EQ(status.attributes, plain | kFileAttributeHidden);
    EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(Read(path), "product");

    ASSERT_TRUE(platform_.SetFileAttributes(path, plain));
    ASSERT_TRUE(platform_.GetFileStatus(path, status));
    EXPECT_EQ(status.attributes & kFileAttributeHidden, 0u);
}

// A new file only under a name nothing has; a taken name is told apart from
// a failure, so that only the first is worth another name.
TEST_F(Win32FilesTest, CreateNewFileNeverOpensWhatIsThere)
{
    const std::string taken = Write("Manual.pdf.1.partial", "the user's own");
    FileHandle file = kInvalidFile;
    EXPECT_EQ(platform_.CreateNewFile(taken, file), CreateNewResult::AlreadyExists);
    EXPECT_EQ(file, kInvalidFile);
    EXPECT_EQ(Read(taken), "the user's own");
    EXPECT_EQ(platform_.CreateNewFile((folder_ / "missing" / "x.partial").string(), file), CreateNewResult::Failed);

    const std::string fresh = (folder_ / "Manual.pdf.2.partial").string();
    ASSERT_EQ(platform_.CreateNewFile(fresh, file), CreateNewResult::Created);
    EXPECT_TRUE(platform_.WriteFile(file, "new", 3));
    EXPECT_TRUE(platform_.CloseFile(file));
    EXPECT_EQ(Read(fresh), "new");
}

// The replaced file's attributes stay, as ReplaceFileA keeps them; a file
// marked read-only is not replaced; a new target is simply moved into place;
// a failure leaves the target as it was.
TEST_F(Win32FilesTest, ReplaceFileKeepsTheOldFilesAttributes)
{
    const std::string target = Write("Manual.pdf", "old");
    ASSERT_TRUE(platform_.SetFileAttributes(target, kFileAttributeHidden));
    std::string replacement = Write("Manual.pdf.1.partial", "new");
    EXPECT_TRUE(platform_.ReplaceFile(replacement, target));
    FileStatus status;
    ASSERT_TRUE(platform_.GetFileStatus(target, status));
    EXPECT_EQ(status.attributes & (kFileAttributeHidden | kFileAttributeReadOnly), kFileAttributeHidden);
    EXPECT_EQ(Read(target), "new");
    EXPECT_FALSE(fs::exists(replacement));

    // Read-only: the mark is the user's word that the file stays.
    ASSERT_TRUE(platform_.SetFileAttributes(target, kFileAttributeHidden | kFileAttributeReadOnly));
    replacement = Write("Manual.pdf.2.partial", "newer");
    EXPECT_FALSE(platform_.ReplaceFile(replacement, target));
    ASSERT_TRUE(platform_.GetFileStatus(target, status));
    EXPECT_EQ(status.attributes & (kFileAttributeHidden | kFileAttributeReadOnly),
              kFileAttributeHidden | kFileAttributeReadOnly);
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Read(replacement), "newer");
    ASSERT_TRUE(platform_.SetFileAttributes(target, FILE_ATTRIBUTE_NORMAL));

    // No replacement: the target stays.
    const std::string notes = Write("Notes.txt", "old");
    EXPECT_FALSE(platform_.ReplaceFile((folder_ / "gone.partial").string(), notes));
    EXPECT_EQ(Read(notes), "old");
    // A folder under the name is no file to replace.
    fs::create_directory(folder_ / "Folder.txt");
    EXPECT_FALSE(platform_.ReplaceFile(replacement, (folder_ / "Folder.txt").string()));
    EXPECT_TRUE(fs::is_directory(folder_ / "Folder.txt"));
    EXPECT_EQ(Read(replacement), "newer");

    // Also a target nobody has written yet.
    const std::string fresh = (folder_ / "Fresh.txt").string();
    ASSERT_TRUE(platform_.ReplaceFile(replacement, fresh));
    EXPECT_EQ(Read(fresh), "newer");
    EXPECT_FALSE(fs::exists(replacement));
}

// A 32-bit program reads packages up to the format's 4 GiB: positions past
// 2 GiB (the sign bit of a 32-bit offset) and past 4 GiB reach the bytes
// there, a read across the end comes back short, one past it empty. The
// file is sparse: only the marks take room.
TEST_F(Win32FilesTest, ReadsAtPositionsPastTwoAndFourGiB)
{
    const std::string path = (folder_ / "Big.exe").string();
    const std::uint64_t marks[] = {(1ull << 31) - 2, 3ull << 30, (1ull << 32) + 5};
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    for (const std::uint64_t at : marks) {
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(at);
        ASSERT_TRUE(SetFilePointerEx(out, position, nullptr, FILE_BEGIN));
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(out, "MARK", 4, &written, nullptr) && written == 4);
    }
    ::CloseHandle(out);
    const std::uint64_t end = marks[2] + 4;

    const FileHandle file = platform_.CreateFile(path, FileAccess::Read);
    ASSERT_NE(file, kInvalidFile);
    std::uint64_t size = 0;
    EXPECT_TRUE(platform_.GetFileSize(file, size));
    EXPECT_EQ(size, end);
    for (const std::uint64_t at : marks) {
        char bytes[6] = {};
        std::size_t got = 0;
        ASSERT_TRUE(platform_.ReadFileAt(file, at - 1, bytes, 6, got)) << at;
        EXPECT_EQ(std::string(bytes, got), std::string("\0MARK\0", at == marks[2] ? 5 : 6))
            << at;
    }
    char tail[8] = {};
    std::size_t got = 99;
    ASSERT_TRUE(platform_.ReadFileAt(file, end, tail, sizeof tail, got));
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(platform_.CloseFile(file));
}

}  // namespace

#endif
