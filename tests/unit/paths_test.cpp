/*
 * Tests, each against a fresh FakePlatform and a HeadlessBackend whose recorded message boxes the
 * checks read, for splitting paths into folder, file name, base name and extension, for sorting
 * package entry names into classes, and for deriving the program folder and program file from the
 * module path. Further tests cover opening a package file under injected platform faults, reading
 * byte ranges through bounded windows, and putting an argument into a message without treating it
 * as a format. Most checks are tables of cases run in a loop, with the case's input streamed into
 * each failure message.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "package/paths.h"
#include "app/user_messages.h"
#include "package/program_file.h"

namespace {

// The examples are written with backslashes; on Linux the separator is '/'.
std::string Native(std::string path)
{
    // Each backslash becomes kPathSeparator, so one table of backslash examples serves every
    // platform; where the separator already is a backslash nothing changes.
    for (char& c : path) {
        if (c == '\\') c = kPathSeparator;
    }
    return path;
}

}  // namespace

// Besides the plain splits, the cases pin the odd ones: the extension is lower-cased and keeps its
// dot, a path with no dot gives the whole path lower-cased as its extension, a dot in a folder
// name makes everything from that dot the extension, and a leading dot gives an empty base name.
TEST(PathOperations, Table)
{
    FakePlatform fake;
    HeadlessBackend ui;
    struct Case {
        const char* path;
        const char* folder;
        const char* fileName;
        const char* baseName;
        const char* extension;
    } cases[] = {
        {"C:\\Apps\\Viewer.EXE", "C:\\Apps\\", "Viewer.EXE", "Viewer", ".exe"},
        {"C:\\Pkg\\Show.Files.exe", "C:\\Pkg\\", "Show.Files.exe", "Show.Files", ".exe"},
        {"my.book.pdf", "", "my.book.pdf", "my.book", ".pdf"},
        {"readme", "", "readme", "readme", "readme"},           // no dot: all of it, lower-cased
        {"README", "", "README", "README", "readme"},
        {"C:\\a.dir\\file", "C:\\a.dir\\", "file", "file", ".dir\\file"},
        {"C:\\folder\\", "C:\\folder\\", "", "", "c:\\folder\\"},
        {".profile", "", ".profile", "", ".profile"},
    };
    for (const Case& c : cases) {
        const std::string path = Native(c.path);
        // Expected values pass through Native too, so folders such as "C:\Apps\" compare with the
        // platform's separator.
        EXPECT_EQ(FolderOf(path), Native(c.folder)) << c.path;
        EXPECT_EQ(FileNameOf(path), Native(c.fileName)) << c.path;
        EXPECT_EQ(BaseNameOf(path), Native(c.baseName)) << c.path;
        EXPECT_EQ(ExtensionOf(path), Native(c.extension)) << c.path;
    }
}

// The index page is matched case-sensitively, only "index.html" and "index.htm"; help pages
// (.htm/.html with base "help") and pictures (.jpg, .gif) match in any case, and ".jpeg" is not a
// picture. The product name drops only the last extension, so "my.book.pdf" gives "my.book".
TEST(EntryClasses, Table)
{
    FakePlatform fake;
    HeadlessBackend ui;
    struct Case {
        const char* name;
        EntryClass expected;
        const char* productName;
    } cases[] = {
        {"index.html", EntryClass::IndexPage, "index"},
        {"index.htm", EntryClass::IndexPage, "index"},
        {"Index.html", EntryClass::Product, "Index"},  // the index page name is case-sensitive
        {"INDEX.HTM", EntryClass::Product, "INDEX"},
        {"help.htm", EntryClass::HelpPage, "help"},
        {"HELP.HTML", EntryClass::HelpPage, "HELP"},
        {"PHOTO.JPG", EntryClass::Picture, "PHOTO"},
        {"Logo.Gif", EntryClass::Picture, "Logo"},
        {"photo.jpeg", EntryClass::Product, "photo"},
        {"page2.html", EntryClass::Product, "page2"},
        {"Setup.exe", EntryClass::Product, "Setup"},
        {"my.book.pdf", EntryClass::Product, "my.book"},
        {"readme", EntryClass::Product, "readme"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyEntry(c.name), c.expected) << c.name;
        EXPECT_EQ(ProductNameOf(c.name), c.productName) << c.name;
    }
}

// The help path swaps the module's last extension for ".HLP", or appends it when there is none; a
// drive-relative module path such as "C:Viewer.exe" keeps its drive prefix.
TEST(ProgramFile, WindowsRuleOnModulePaths)
{
    struct Case {
        const char* module;
        const char* help;
        const char* name;
    } cases[] = {
        {"C:\\Apps\\Viewer.EXE", "C:\\Apps\\Viewer.HLP", "Viewer"},
        {"C:\\Pkg\\Show.Files.exe", "C:\\Pkg\\Show.Files.HLP", "Show.Files"},
        {"Z:\\tmp\\Book", "Z:\\tmp\\Book.HLP", "Book"},
        {"C:Viewer.exe", "C:Viewer.HLP", "Viewer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HelpFilePathOf(c.module), c.help) << c.module;
        EXPECT_EQ(ModuleNameWithoutExtension(c.module), c.name) << c.module;
    }
}

#ifdef _WIN32
// On Windows the folder comes back lower-cased, the file name keeps its case, and the program path
// always ends in ".exe", even for a module with another extension.
TEST(ProgramFile, FolderLowerCasedNameKept)
{
    FakePlatform fake;
    HeadlessBackend ui;
    struct Case {
        const char* module;
        const char* folder;
        const char* program;
    } cases[] = {
        {"C:\\Apps\\Viewer.EXE", "c:\\apps\\", "c:\\apps\\Viewer.exe"},
        {"C:\\Pkg\\Show.Files.exe", "c:\\pkg\\", "c:\\pkg\\Show.Files.exe"},
        {"C:\\Pkg\\Book.dat", "c:\\pkg\\", "c:\\pkg\\Book.exe"},  // another extension is not found
    };
    for (const Case& c : cases) {
        fake.modulePath = c.module;
        EXPECT_EQ(GetProgramFolder(ShowStopMessage), c.folder) << c.module;
        EXPECT_EQ(ProgramFilePath(ShowStopMessage), c.program) << c.module;
    }
    EXPECT_TRUE(ui.Boxes().empty());
}
#else
// Elsewhere the program file is the module path itself, with its case kept, and the folder is
// everything up to the last '/'.
TEST(ProgramFile, RunningExecutableWithCaseKept)
{
    FakePlatform fake;
    HeadlessBackend ui;
    fake.modulePath = "/Opt/Books/Show.Files";
    EXPECT_EQ(GetProgramFolder(ShowStopMessage), "/Opt/Books/");
    EXPECT_EQ(ProgramFilePath(ShowStopMessage), "/Opt/Books/Show.Files");
    EXPECT_TRUE(ui.Boxes().empty());
}
#endif

// A module path without any folder gives an empty folder and exactly one stop box; the path quoted
// at the end of the box text differs by platform, as the two expected strings show.
TEST(ProgramFile, UndeterminableFolderIsReported)
{
    FakePlatform fake;
    HeadlessBackend ui;
    fake.modulePath = "Viewer.exe";
    EXPECT_EQ(GetProgramFolder(ShowStopMessage), "");
    const auto boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
#ifdef _WIN32
    EXPECT_EQ(boxes[0].text,
              "Windows Error - cannot determine Vudurod Oderuzar file path \n\nHelp path is: Viewer.HLP");
#else
    EXPECT_EQ(boxes[0].text,
              "Windows Error - cannot determine Vudurod Oderuzar file path \n\nHelp path is: Viewer.exe");
#endif
    EXPECT_EQ(boxes[0].style, unsigned(MbOk | MbIconStop));
}

TEST(OpenPackageFile, AFileThatCannotBeOpenedIsReportedWithThePath)
{
    using Op = FakePlatform::Op;
    // Each fault gets a fresh fake and UI, so exactly one box per failure is counted; a failing
    // open and a failing size query must give the same message naming the path.
    for (Op fault : {Op::CreateFile, Op::GetFileSize}) {
        FakePlatform fake;
        HeadlessBackend ui;
        const std::string path = fake.Root() + "data.bin";
        WriteFileText(path, "contents");
        fake.FailAlways(fault);
        EXPECT_FALSE(OpenPackageFile(path, ShowStopMessage)) << int(fault);
        const auto boxes = ui.Boxes();
        ASSERT_EQ(boxes.size(), 1u) << int(fault);
        EXPECT_EQ(boxes[0].text, "Unable to read file: " + path);
        EXPECT_EQ(boxes[0].style, unsigned(MbOk | MbIconStop));
    }
    FakePlatform fake;
    HeadlessBackend ui;
    // A missing file fails as well and is also reported with a single box.
    EXPECT_FALSE(OpenPackageFile(fake.Root() + "missing.exe", ShowStopMessage));
    ASSERT_EQ(ui.Boxes().size(), 1u);
}

// A range comes a bounded window at a time, in order, and whole: for ranges
// on either side of a window's end, from any offset.
TEST(OpenPackageFile, RangesComeInBoundedWindowsInOrder)
{
    // The contents run past three windows by 100 bytes so that ranges can cross window ends; each
    // byte is 0x80 OR (i*7), so a byte from the wrong offset shows up in the comparison.
    constexpr std::size_t kWindow = PackageFile::kWindowSize;
    FakePlatform fake;
    HeadlessBackend ui;
    const std::string path = fake.Root() + "data.bin";
    std::string contents(3 * kWindow + 100, '\0');
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(0x80 | (i * 7));
    WriteFileText(path, contents);
    const PackageFile file = OpenPackageFile(path, ShowStopMessage);
    ASSERT_TRUE(file);
    ASSERT_EQ(file.size(), contents.size());
    // Offset 7 makes every window boundary unaligned; the sizes sit just below, on and just above
    // one window, plus three windows, which from offset 7 still ends 93 bytes before the end of
    // the file.
    for (std::uint64_t offset : {std::uint64_t(0), std::uint64_t(7)}) {
        for (std::uint64_t size : {std::uint64_t(0), std::uint64_t(1), std::uint64_t(kWindow - 1),
                                   std::uint64_t(kWindow), std::uint64_t(kWindow + 1), std::uint64_t(3 * kWindow)}) {
            std::string got;
            std::size_t largest = 0;
            // readFailed starts true so that the test proves a successful ReadRange clears it.
            bool readFailed = true;
            ASSERT_TRUE(file.ReadRange(offset, size,
                                       [&](const unsigned char* bytes, std::size_t n) {
                                           got.append(reinterpret_cast<const char*>(bytes), n);
                                           largest = std::max(largest, n);
                                           return true;
                                       },
                                       readFailed));
            EXPECT_FALSE(readFailed);
            EXPECT_EQ(got, contents.substr(offset, size)) << offset << "+" << size;
            // No call of the callback may hand over more than one window's bytes.
            EXPECT_LE(largest, kWindow);
        }
    }
    // Past the end, a stop asked for by the caller, and a failing read are told apart.
    bool readFailed = false;
    const auto keep = [](const unsigned char*, std::size_t) { return true; };
    // Only 10 bytes remain from this offset, so asking for 11 fails and sets readFailed.
    EXPECT_FALSE(file.ReadRange(contents.size() - 10, 11, keep, readFailed));
    EXPECT_TRUE(readFailed);
    // A callback returning false stops the read: ReadRange returns false but leaves readFailed
    // false, unlike an overrun or a read fault.
    EXPECT_FALSE(file.ReadRange(0, 10, [](const unsigned char*, std::size_t) { return false; }, readFailed));
    EXPECT_FALSE(readFailed);
    fake.FailAlways(FakePlatform::Op::ReadFile);
    EXPECT_FALSE(file.ReadRange(0, 10, keep, readFailed));
    EXPECT_TRUE(readFailed);
    // ReadRange reports through its return value and flag only; none of these failures may show a
    // box.
    EXPECT_TRUE(ui.Boxes().empty());
}

TEST(ShowErrorFormatted, ArgumentIsNotAFormat)
{
    FakePlatform fake;
    HeadlessBackend ui;
    // The "%s" in the argument must come out literally, proving the argument is inserted as text
    // and never used as a format.
    ShowErrorFormatted("Failed to write file %s", "C:\\100%s\\x");
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Failed to write file C:\\100%s\\x");
}
