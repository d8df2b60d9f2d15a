// Saving through a temporary file beside the target, over the fake platform
// with real files: the names it takes and passes over, what a commit keeps of
// the old file, and that every failure leaves the folder as it was.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "fake/fake_platform.h"
#include "package/safe_save.h"

namespace {

const std::string kSep(1, kPathSeparator);

class SafeSaveTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return fake.Root() + name; }

    // The names in the test's folder, the fake's own temporary folder aside.
    std::set<std::string> Names()
    {
        std::vector<FindData> entries;
        EXPECT_TRUE(Sys().FindFiles(fake.Root(), entries));
        std::set<std::string> names;
        for (const FindData& e : entries) {
            if (e.name != "." && e.name != ".." && e.name != "tmp") names.insert(e.name);
        }
        return names;
    }

    static bool Save(const std::string& target, const std::string& bytes)
    {
        SafeSave save(target);
        return save.IsOpen() && Sys().WriteFile(save.Handle(), bytes.data(), bytes.size()) && save.Commit();
    }

    FakePlatform fake;
};

TEST(TemporaryPathBeside, TakesTheTargetsNameElseAShorterOne)
{
    const std::string folder = "F" + kSep + "sub" + kSep;  // 6 bytes
    struct Case {
        const char* what;
        std::string target;
        unsigned attempt;
        std::size_t maxPath;
        std::size_t maxName;
        std::string expected;
    } cases[] = {
        {"the target's name", folder + "Manual.pdf", 1, 260, 255, folder + "Manual.pdf.1.partial"},
        {"a later attempt", folder + "Manual.pdf", 12, 260, 255, folder + "Manual.pdf.12.partial"},
        {"a bare name", "Manual.pdf", 3, 260, 255, "Manual.pdf.3.partial"},
        {"exactly at the path limit", folder + "Manual.pdf", 1, 26, 255, folder + "Manual.pdf.1.partial"},
        {"one over the path limit", folder + "Manual.pdf", 1, 25, 255, folder + "~1.partial"},
        {"a name too long for its folder", folder + std::string(250, 'n') + ".pdf", 2, 4095, 255,
         folder + "~2.partial"},
        {"only the shortest fits", folder + "ab", 7, 8, 255, folder + "~7"},
        {"nothing fits", folder + "a", 10, 7, 255, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TemporaryPathBeside(c.target, c.attempt, c.maxPath, c.maxName), c.expected) << c.what;
    }
}

// A file of the user's under a name we might take is never opened, let alone
// truncated or removed: the next free name is taken instead.
TEST_F(SafeSaveTest, PassesOverNamesThatAreTakenAndTouchesNothingElse)
{
    WriteFileText(Path("Manual.pdf"), "old");
    WriteFileText(Path("Manual.pdf.partial"), "the user's own");
    WriteFileText(Path("Manual.pdf.1.partial"), "another of the user's");
    {
        SafeSave save(Path("Manual.pdf"));
        ASSERT_TRUE(save.IsOpen());
        EXPECT_EQ(save.TemporaryPath(), Path("Manual.pdf.2.partial"));
        ASSERT_TRUE(Sys().WriteFile(save.Handle(), "new", 3));
        EXPECT_EQ(ReadFileText(Path("Manual.pdf")), "old") << "the target is untouched until the commit";
        ASSERT_TRUE(save.Commit());
    }
    EXPECT_EQ(ReadFileText(Path("Manual.pdf")), "new");
    EXPECT_EQ(ReadFileText(Path("Manual.pdf.partial")), "the user's own");
    EXPECT_EQ(ReadFileText(Path("Manual.pdf.1.partial")), "another of the user's");
    EXPECT_EQ(Names(), (std::set<std::string>{"Manual.pdf", "Manual.pdf.partial", "Manual.pdf.1.partial"}));

    // A target nobody has written yet.
    ASSERT_TRUE(Save(Path("Fresh.txt"), "fresh"));
    EXPECT_EQ(ReadFileText(Path("Fresh.txt")), "fresh");
    EXPECT_EQ(Names().count("Fresh.txt.1.partial"), 0u);
}

// Every way out but a commit that succeeds leaves the folder as it was: the
// old target whole, no temporary file beside it.
TEST(SafeSave, AnyFailureKeepsTheTargetAndLeavesNothing)
{
    using Op = FakePlatform::Op;
    struct Case {
        const char* what;
        Op op;
        bool opens;  // the temporary file is made
    } cases[] = {
        {"the temporary file cannot be made", Op::CreateFile, false},
        {"the write fails (disk full)", Op::WriteFile, true},
        {"the close fails", Op::CloseFile, true},
        {"the target cannot be replaced", Op::ReplaceFile, true},
    };
    for (const Case& c : cases) {
        FakePlatform fake;
        const std::string target = fake.Root() + "Manual.pdf";
        WriteFileText(target, "old");
        fake.FailAlways(c.op);
        {
            SafeSave save(target);
            EXPECT_EQ(save.IsOpen(), c.opens) << c.what;
            EXPECT_FALSE(save.IsOpen() && Sys().WriteFile(save.Handle(), "new", 3) && save.Commit()) << c.what;
        }
        EXPECT_EQ(ReadFileText(target), "old") << c.what;
        std::vector<FindData> entries;
        ASSERT_TRUE(Sys().FindFiles(fake.Root(), entries));
        for (const FindData& e : entries) {
            EXPECT_TRUE(e.name == "." || e.name == ".." || e.name == "tmp" || e.name == "Manual.pdf")
                << c.what << ": " << e.name << " left";
        }
    }
}

TEST_F(SafeSaveTest, GivenUpWithoutACommitTheTargetStaysAndNothingIsLeft)
{
    WriteFileText(Path("Manual.pdf"), "old");
    {
        SafeSave save(Path("Manual.pdf"));
        ASSERT_TRUE(save.IsOpen());
        ASSERT_TRUE(Sys().WriteFile(save.Handle(), "half", 4));
    }
    EXPECT_EQ(ReadFileText(Path("Manual.pdf")), "old");
    EXPECT_EQ(Names(), (std::set<std::string>{"Manual.pdf"}));
}

#ifndef _WIN32
// Links planted under every name we would take are never written through,
// and the one a link points to is never touched.
TEST_F(SafeSaveTest, ALinkUnderATemporaryNameIsNeverFollowed)
{
    WriteFileText(Path("victim"), "not yours");
    for (unsigned attempt = 1; attempt <= 100; ++attempt) {
        ASSERT_EQ(symlink(Path("victim").c_str(), TemporaryPathBeside(Path("Manual.pdf"), attempt).c_str()), 0);
    }
    EXPECT_FALSE(Save(Path("Manual.pdf"), "new"));
    EXPECT_EQ(ReadFileText(Path("victim")), "not yours");
    EXPECT_FALSE(FileExists(Path("Manual.pdf")));

    // One name left free: that one is taken, and still nothing else changes.
    ASSERT_EQ(unlink(TemporaryPathBeside(Path("Manual.pdf"), 60).c_str()), 0);
    EXPECT_TRUE(Save(Path("Manual.pdf"), "new"));
    EXPECT_EQ(ReadFileText(Path("Manual.pdf")), "new");
    EXPECT_EQ(ReadFileText(Path("victim")), "not yours");
    struct stat st {};
    EXPECT_EQ(lstat(TemporaryPathBeside(Path("Manual.pdf"), 1).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A name near the longest a folder takes leaves no room for a suffix: the
// shorter temporary name is taken, and the save goes through.
TEST_F(SafeSaveTest, ANameWithNoRoomForTheSuffixSavesThroughAShorterOne)
{
    const std::string name = std::string(kMaxNameLength - 4, 'n') + ".pdf";
    WriteFileText(Path(name), "old");
    ASSERT_EQ(ReadFileText(Path(name)), "old") << "the file system takes names this long";
    {
        SafeSave save(Path(name));
        ASSERT_TRUE(save.IsOpen());
        EXPECT_EQ(save.TemporaryPath(), Path("~1.partial"));
        ASSERT_TRUE(Sys().WriteFile(save.Handle(), "new", 3));
        ASSERT_TRUE(save.Commit());
    }
    EXPECT_EQ(ReadFileText(Path(name)), "new");
    EXPECT_EQ(Names(), std::set<std::string>{name});
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The replaced file's permission bits pass to the new one, whatever the
// umask; the temporary file is private while it is written; a new file gets
// what the umask leaves.
TEST_F(SafeSaveTest, TheReplacedFilesModeIsKept)
{
    const mode_t oldMask = umask(022);
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755), mode_t(0444)}) {
        const std::string target = Path("Manual-" + std::to_string(mode) + ".pdf");
        WriteFileText(target, "old");
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        SafeSave save(target);
        ASSERT_TRUE(save.IsOpen());
        EXPECT_EQ(ModeOf(save.TemporaryPath()), 0600u) << "private while written";
        ASSERT_TRUE(Sys().WriteFile(save.Handle(), "new", 3));
        ASSERT_TRUE(save.Commit());
        EXPECT_EQ(ModeOf(target), mode);
        EXPECT_EQ(ReadFileText(target), "new");
    }
    umask(027);
    ASSERT_TRUE(Save(Path("Fresh.pdf"), "fresh"));
    EXPECT_EQ(ModeOf(Path("Fresh.pdf")), 0640u);
    umask(oldMask);
}
#endif

}  // namespace
