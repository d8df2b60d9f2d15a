#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#else
#include <sys/stat.h>
#endif

#include "app/cleanup.h"
#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "framework/application.h"

namespace fs = std::filesystem;

namespace {

class WorkFolderTest : public ::testing::Test {
protected:
    WorkFolderTest()
    {
        ResetCleanupState();
        AfxResetApplicationState();
    }
    ~WorkFolderTest() override { ResetCleanupState(); }

    // Counts the calls of op and records their arguments, failing none.
    void Spy(FakePlatform::Op op, std::vector<std::string>& calls)
    {
        fake.FailWhen(op, [&calls](const std::string& argument) {
            calls.push_back(argument);
            return false;
        });
    }

    FakePlatform fake;
    HeadlessBackend ui;
    CLarkspanApp app;  // messages before start-up carry its built-in title
};

const unsigned kErrorStyle = MbOk | MbIconStop;

}  // namespace

TEST_F(WorkFolderTest, NameIsPackageAndTheCalendarTime)
{
    const struct {
        std::int64_t now;
        const char* name;
    } cases[] = {
        {1700000000, "Package1700000000"},
        {7, "Package7"},                    // no leading zeros or spaces
        {4102444800, "Package4102444800"},  // past 2038: not cut to 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCleanupState();
        fake.now = c.now;
        ASSERT_TRUE(CreateWorkFolder());
        EXPECT_EQ(workFolderPath, fake.tempPath + c.name + kPathSeparator);
        EXPECT_TRUE(fs::is_directory(workFolderPath));
    }
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST_F(WorkFolderTest, RunsInTheSameSecondTakeXNamesUntilTheFifthFails)
{
    fake.now = 1700000123;
    const std::string base = fake.tempPath + "Package1700000123";
    // The earlier runs live on: none of their folders is taken for one left
    // behind (each run here lets go of its lock when the next begins).
    fake.FailWhen(FakePlatform::Op::FindFiles, [this](const std::string& p) { return p == fake.tempPath; });
    for (const char* suffix : {"", "x", "xx", "xxx"}) {
        SCOPED_TRACE(suffix);
        ResetCleanupState();  // another run: the folders of the earlier ones stay
        ASSERT_TRUE(CreateWorkFolder());
        EXPECT_EQ(workFolderPath, base + suffix + kPathSeparator);
        EXPECT_TRUE(fs::is_directory(workFolderPath));
    }

    ResetCleanupState();
    std::vector<std::string> attempts;
    Spy(FakePlatform::Op::CreateDirectory, attempts);
    EXPECT_FALSE(CreateWorkFolder());
    EXPECT_EQ(attempts, (std::vector<std::string>{base, base + "x", base + "xx", base + "xxx"}));
    EXPECT_FALSE(fs::exists(base + "xxxx"));
    // Nothing of this run exists, so exit must find nothing to remove.
    EXPECT_TRUE(workFolderPath.empty());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Error - unable to create TEMP folder");
    EXPECT_EQ(ui.Boxes()[0].caption, "Ebook");
    EXPECT_EQ(ui.Boxes()[0].style, kErrorStyle);
}

TEST_F(WorkFolderTest, OnlyAlreadyExistsIsRetried)
{
    const struct {
        CreateDirectoryResult failure;
        std::size_t attempts;
    } cases[] = {
        {CreateDirectoryResult::AlreadyExists, 4},
        {CreateDirectoryResult::Failed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempts);
        ResetCleanupState();
        const std::size_t boxesBefore = ui.Boxes().size();
        std::vector<std::string> attempts;
        fake.createDirectoryFailure = c.failure;
        fake.FailWhen(FakePlatform::Op::CreateDirectory, [&attempts](const std::string& path) {
            attempts.push_back(path);
            return true;
        });
        EXPECT_FALSE(CreateWorkFolder());
        EXPECT_EQ(attempts.size(), c.attempts);
        EXPECT_TRUE(workFolderPath.empty());
        ASSERT_EQ(ui.Boxes().size(), boxesBefore + 1);
        EXPECT_EQ(ui.Boxes().back().text, "Error - unable to create TEMP folder");
        EXPECT_EQ(ui.Boxes().back().style, kErrorStyle);
    }
}

TEST_F(WorkFolderTest, NoTempDirectoryIsReported)
{
    AfxSetAppName("Garden Atlas");
    fake.FailAlways(FakePlatform::Op::GetTempPath);
    std::vector<std::string> attempts;
    Spy(FakePlatform::Op::CreateDirectory, attempts);
    EXPECT_FALSE(CreateWorkFolder());
    EXPECT_TRUE(attempts.empty());
    EXPECT_TRUE(workFolderPath.empty());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Error - unable to determine Windows TEMP directory");
    EXPECT_EQ(ui.Boxes()[0].caption, "Garden Atlas");
    EXPECT_EQ(ui.Boxes()[0].style, kErrorStyle);
}

#ifndef _WIN32
TEST_F(WorkFolderTest, FolderIsPrivateToTheUser)
{
    ASSERT_TRUE(CreateWorkFolder());
    struct stat st {};
    ASSERT_EQ(stat(workFolderPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(NativeTempPath, TmpdirOrTmpWithATrailingSeparator)
{
    const char* saved = std::getenv("TMPDIR");
    const std::string savedValue = saved ? saved : "";
    const std::string cwd = fs::current_path().string();
    const struct {
        const char* tmpdir;  // null: unset
        std::string path;
    } cases[] = {
        {"/var/tmp/user", "/var/tmp/user/"},
        {"/var/tmp/user/", "/var/tmp/user/"},
        {"", "/tmp/"},
        {nullptr, "/tmp/"},
        // Pages are shown by address, which is never relative.
        {"reltmp", cwd + "/reltmp/"},
        {"rel/tmp/", cwd + "/rel/tmp/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
        if (c.tmpdir) setenv("TMPDIR", c.tmpdir, 1);
        else unsetenv("TMPDIR");
        std::string path;
        EXPECT_TRUE(NativePlatform().GetTempPath(path));
        EXPECT_EQ(path, c.path);
    }

    // Relative, from a folder that has been removed since the start.
    char gone[] = "/tmp/larkspan-gone-XXXXXX";
    ASSERT_NE(mkdtemp(gone), nullptr);
    fs::current_path(gone);
    fs::remove(gone);
    setenv("TMPDIR", "reltmp", 1);
    std::string path;
    EXPECT_TRUE(NativePlatform().GetTempPath(path));
    EXPECT_EQ(path, "/tmp/");
    fs::current_path(cwd);

    if (saved) setenv("TMPDIR", savedValue.c_str(), 1);
    else unsetenv("TMPDIR");
}
#else
TEST(NativeTempPath, EndsInABackslash)
{
    std::string path;
    ASSERT_TRUE(NativePlatform().GetTempPath(path));
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back(), '\\');
    EXPECT_TRUE(fs::is_directory(path));
}
#endif

TEST_F(WorkFolderTest, DeleteFilesTakesFilesHiddenOnesTooAndNothingElse)
{
    ASSERT_TRUE(CreateWorkFolder());
    const std::string folder = workFolderPath;
    WriteFileText(folder + "index.html", "<html>");
    WriteFileText(folder + "cover.jpg", "jpg");
    WriteFileText(folder + "noextension", "x");
    // Activation copies are hidden; on Linux a dot-file is as hidden as it gets.
    WriteFileText(folder + ".Reader.exe", "MZ");
#ifdef _WIN32
    ASSERT_TRUE(SetFileAttributesA((folder + ".Reader.exe").c_str(), FILE_ATTRIBUTE_HIDDEN));
#endif
    WriteFileText(folder + "in-use.doc", "open in a product");
    fs::create_directory(folder + "made-by-product");
    WriteFileText(folder + "made-by-product" + kPathSeparator + "notes.txt", "kept");

    std::vector<std::string> deletions;
    fake.FailWhen(FakePlatform::Op::DeleteFile, [&deletions](const std::string& path) {
        deletions.push_back(path);
        return path.ends_with("in-use.doc");
    });

    DeleteWorkFolderFiles();

    for (const char* gone : {"index.html", "cover.jpg", "noextension", ".Reader.exe"}) {
        EXPECT_FALSE(fs::exists(folder + gone)) << gone;
    }
    EXPECT_TRUE(fs::exists(folder + "in-use.doc"));
    EXPECT_TRUE(fs::exists(folder + "made-by-product" + kPathSeparator + "notes.txt"));

    // Every file was tried once, by its full path; no folder entry ever was.
    std::sort(deletions.begin(), deletions.end());
    std::vector<std::string> expected;
    for (const char* name : {".Reader.exe", "cover.jpg", "in-use.doc", "index.html", "noextension"}) {
        expected.push_back(folder + name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(deletions, expected);

    // What is left keeps the folder: removal fails and nothing complains.
    EXPECT_FALSE(Sys().RemoveDirectory(folder));
    EXPECT_TRUE(ui.Boxes().empty());
}

#ifndef _WIN32
TEST_F(WorkFolderTest, DeleteFilesRemovesALinkNeverWhatItPointsTo)
{
    ASSERT_TRUE(CreateWorkFolder());
    const std::string outside = fake.Root() + "outside/";
    fs::create_directory(outside);
    WriteFileText(outside + "precious.txt", "keep");
    fs::create_directory_symlink(outside, workFolderPath + "to-folder");
    fs::create_symlink(outside + "precious.txt", workFolderPath + "to-file");

    DeleteWorkFolderFiles();

    EXPECT_FALSE(fs::exists(fs::symlink_status(workFolderPath + "to-file")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(workFolderPath + "to-folder")));
    EXPECT_TRUE(FileExists(outside + "precious.txt"));
    EXPECT_TRUE(fs::is_directory(outside));
}
#endif

TEST_F(WorkFolderTest, ARunHoldsItsLockUntilJustBeforeTheFolderGoes)
{
    ASSERT_TRUE(CreateWorkFolder());
    const std::string folder = workFolderPath;
    const std::string lock = folder + kWorkFolderLockName;
    WriteFileText(folder + "index.html", "<html>");
    ASSERT_TRUE(FileExists(lock));
    EXPECT_FALSE(WorkFolderLock::TakeLeftBehind(folder).Held()) << "another process could take it";
    EXPECT_NE(fake.handedLock.load(), kInvalidFile) << "launched products would not hold it";

    // Deleting the files leaves the lock, still held.
    DeleteWorkFolderFiles();
    EXPECT_FALSE(FileExists(folder + "index.html"));
    EXPECT_TRUE(FileExists(lock));
    EXPECT_FALSE(WorkFolderLock::TakeLeftBehind(folder).Held());

    // The lock file is closed before it is deleted, and deleted before the
    // folder's removal.
    std::vector<std::string> order;
    fake.FailWhen(FakePlatform::Op::CloseFile, [&order](const std::string&) {
        order.push_back("close");
        return false;
    });
    fake.FailWhen(FakePlatform::Op::DeleteFile, [&order](const std::string& p) {
        order.push_back("delete " + p);
        return false;
    });
    fake.FailWhen(FakePlatform::Op::RemoveDirectory, [&order](const std::string& p) {
        order.push_back("remove " + p);
        return false;
    });
    RemoveWorkFolder();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(order, (std::vector<std::string>{"close", "delete " + lock, "remove " + folder}));
    EXPECT_EQ(fake.handedLock.load(), kInvalidFile) << "a later launch would hand on a closed descriptor";
}

TEST_F(WorkFolderTest, AFolderThatStaysAfterTheRunHasNoLockFileLeft)
{
    // A product's own folder keeps the work folder; no later run may take
    // it for one that was left behind.
    ASSERT_TRUE(CreateWorkFolder());
    const std::string folder = workFolderPath;
    fs::create_directory(folder + "made-by-product");
    RemoveWorkFolder();
    EXPECT_TRUE(fs::is_directory(folder + "made-by-product"));
    EXPECT_FALSE(FileExists(folder + kWorkFolderLockName));
    ResetCleanupState();
    ASSERT_TRUE(CreateWorkFolder());
    EXPECT_TRUE(fs::is_directory(folder + "made-by-product"));
}

TEST(JudgeLeftFolder, RemovesOnlyOurOwnFoldersThatNothingUsesAndThatSatStill)
{
    LeftFolder stale;
    stale.namedAsWorkFolder = stale.isDirectory = stale.hasLockFile = stale.lockTaken = true;
    stale.use = FolderUse::Unused;
    stale.secondsSinceChange = kLeftFolderGraceSeconds;
    const auto with = [&](auto change) {
        LeftFolder folder = stale;
        change(folder);
        return folder;
    };
    const struct {
        const char* what;
        LeftFolder folder;
        SweepVerdict verdict;
    } cases[] = {
        {"stale", stale, SweepVerdict::Remove},
        {"long stale", with([](LeftFolder& f) { f.secondsSinceChange = 86400 * 365; }), SweepVerdict::Remove},
        {"another name", with([](LeftFolder& f) { f.namedAsWorkFolder = false; }), SweepVerdict::NotOurs},
        {"a file", with([](LeftFolder& f) { f.isDirectory = false; }), SweepVerdict::NotOurs},
        {"a link", with([](LeftFolder& f) { f.isLink = true; }), SweepVerdict::NotOurs},
        {"no lock file: not ours, or kept on purpose", with([](LeftFolder& f) { f.hasLockFile = f.lockTaken = false; }),
         SweepVerdict::NotOurs},
        {"lock held by its run or a product", with([](LeftFolder& f) { f.lockTaken = false; }), SweepVerdict::InUse},
        {"a process uses it", with([](LeftFolder& f) { f.use = FolderUse::Used; }), SweepVerdict::InUse},
        {"use cannot be seen", with([](LeftFolder& f) { f.use = FolderUse::Unknown; }), SweepVerdict::InUse},
        {"changed a moment ago", with([](LeftFolder& f) { f.secondsSinceChange = kLeftFolderGraceSeconds - 1; }),
         SweepVerdict::TooYoung},
        {"changed in the future", with([](LeftFolder& f) { f.secondsSinceChange = -5; }), SweepVerdict::TooYoung},
        {"young and in use: in use first", with([](LeftFolder& f) {
             f.secondsSinceChange = 0;
             f.use = FolderUse::Used;
         }),
         SweepVerdict::InUse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JudgeLeftFolder(c.folder), c.verdict) << c.what;
    }
}

TEST_F(WorkFolderTest, LeftBehindFoldersGoWhenNothingUsesThem)
{
    const std::string temp = fake.tempPath;
    const std::string lockName = kWorkFolderLockName;
    // Well after the folders below were made: none of them is too young.
    const std::int64_t later = static_cast<std::int64_t>(std::time(nullptr)) + 3600;
    // Killed runs: a free lock file, pages, a hidden product copy, a folder a
    // product made, and a read-only file.
    for (const char* name : {"Package1600000000", "Package1600000001x"}) {
        const std::string folder = temp + name + kPathSeparator;
        fs::create_directories(folder + "made-by-product" + kPathSeparator + "deeper");
        WriteFileText(folder + lockName, "");
        WriteFileText(folder + "index.html", "<html>");
        WriteFileText(folder + ".Setup.exe", "MZ");
        WriteFileText(folder + "made-by-product" + kPathSeparator + "deeper" + kPathSeparator + "log.txt", "x");
        WriteFileText(folder + "readonly.txt", "r");
        ASSERT_TRUE(Sys().SetFileAttributes(folder + "readonly.txt", kFileAttributeReadOnly));
    }
    // A live run's folder: its lock is held.
    const std::string live = temp + "Package1600000002" + kPathSeparator;
    fs::create_directory(live);
    WorkFolderLock liveLock = WorkFolderLock::Create(live);
    ASSERT_TRUE(liveLock.Held());
    WriteFileText(live + "index.html", "<html>");
    // A killed run's folder whose product still runs from it.
    const std::string used = temp + "Package1600000007" + kPathSeparator;
    fs::create_directory(used);
    WriteFileText(used + lockName, "");
    WriteFileText(used + "Reader.exe", "MZ");
    fake.UseByOthers(used + "Reader.exe");
    // Never touched: a Package folder without the lock file, a folder of
    // another name with one, and a file named like a work folder.
    const std::string unlocked = temp + "Package1600000003" + kPathSeparator;
    fs::create_directory(unlocked);
    WriteFileText(unlocked + "index.html", "<html>");
    const std::string other = temp + "Other" + kPathSeparator;
    fs::create_directory(other);
    WriteFileText(other + lockName, "");
    WriteFileText(temp + "Package1600000004", "a file");
#ifndef _WIN32
    // Links: the one inside a left-behind folder goes, what it points to
    // stays; a link named like a work folder, and a lock file that is a
    // link, are not followed.
    const std::string outside = fake.Root() + "outside" + kPathSeparator;
    fs::create_directory(outside);
    WriteFileText(outside + "precious.txt", "keep");
    WriteFileText(outside + lockName, "");
    fs::create_directory_symlink(outside, temp + "Package1600000000" + kPathSeparator + "to-outside");
    fs::create_directory_symlink(outside, temp + "Package1600000005");
    const std::string linkedLock = temp + "Package1600000006" + kPathSeparator;
    fs::create_directory(linkedLock);
    fs::create_symlink(outside + lockName, linkedLock + lockName);
    // Changed a moment ago: perhaps a run being made.
    const std::string young = temp + "Package1600000008" + kPathSeparator;
    fs::create_directory(young);
    WriteFileText(young + lockName, "");
    fs::last_write_time(young, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(
                                   std::chrono::seconds(later - kLeftFolderGraceSeconds + 2))));
#endif

    fake.now = later;
    ASSERT_TRUE(CreateWorkFolder());

    EXPECT_FALSE(fs::exists(temp + "Package1600000000"));
    EXPECT_FALSE(fs::exists(temp + "Package1600000001x"));
    EXPECT_TRUE(FileExists(live + "index.html"));
    EXPECT_TRUE(FileExists(unlocked + "index.html"));
    EXPECT_TRUE(FileExists(other + lockName));
    EXPECT_TRUE(FileExists(temp + "Package1600000004"));
#ifndef _WIN32
    EXPECT_TRUE(FileExists(outside + "precious.txt"));
    EXPECT_TRUE(FileExists(outside + lockName));
    EXPECT_TRUE(fs::is_symlink(temp + "Package1600000005"));
    EXPECT_TRUE(fs::is_symlink(linkedLock + lockName));
    EXPECT_TRUE(FileExists(young + lockName));
#endif
    EXPECT_TRUE(FileExists(used + "Reader.exe"));
    // This run's own folder, locked.
    EXPECT_EQ(workFolderPath, temp + "Package" + std::to_string(later) + kPathSeparator);
    EXPECT_FALSE(WorkFolderLock::TakeLeftBehind(workFolderPath).Held());
    EXPECT_TRUE(ui.Boxes().empty());

    // Once the live run and the product have ended, a later run takes their
    // folders too.
    liveLock.Release();
    fake.EndUseByOthers(used + "Reader.exe");
    ResetCleanupState();
    fake.now = later + 1;
    ASSERT_TRUE(CreateWorkFolder());
    EXPECT_FALSE(fs::exists(live));
    EXPECT_FALSE(fs::exists(used));
    EXPECT_TRUE(FileExists(unlocked + "index.html"));
}

TEST_F(WorkFolderTest, APackageEntryNamedLikeTheLockIsAFileLikeAnyOther)
{
    // An entry may be named as the lock file once was; writing it leaves the
    // lock alone, and so a later run leaves the folder alone.
    ASSERT_TRUE(CreateWorkFolder());
    const std::string folder = workFolderPath;
    WriteFileText(folder + "Larkspan.lock", "a product");
    EXPECT_FALSE(WorkFolderLock::TakeLeftBehind(folder).Held());
    DeleteWorkFolderFiles();
    EXPECT_FALSE(FileExists(folder + "Larkspan.lock"));
    EXPECT_TRUE(FileExists(folder + kWorkFolderLockName));
}
