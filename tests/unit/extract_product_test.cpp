// Writing a product out of the program file, over the fake platform with
// real files: which entry an item text names, the work copy and the user's
// file, every failure and its message, the times and the hidden mark.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "package_scene.h"
#include "package/paths.h"

using testpkg::Scene;
using testpkg::StopBox;
using testpkg::TestPackage;

namespace {

constexpr std::int64_t kPackageTime = 1'600'000'000;

class ExtractProductTest : public ::testing::Test, public Scene {
protected:
    // Installs the package and writes its program file with a known date.
    // The fixture keeps the package: the directory reader points into it.
    void Use(const TestPackage& p)
    {
        package = p;
        package.Install();
        programFile = package.WriteProgramFile(fake);
        ASSERT_TRUE(Sys().SetFileTime(programFile, kPackageTime, kPackageTime));
        fake.statusChanges.clear();
    }

    std::string Extract(const std::string& item) { return app.ExtractProduct(item, true); }
    std::string Activate(const std::string& item) { return app.ExtractProduct(item, false); }

    FileStatus StatusOf(const std::string& path)
    {
        FileStatus status;
        EXPECT_TRUE(Sys().GetFileStatus(path, status)) << path;
        return status;
    }

    TestPackage package;
    std::string programFile;
};

// A package whose products show the matching rules.
TestPackage MatchingPackage()
{
    TestPackage package;
    package.Add("index.html", "<body>REPLACEPRODUCTS")
        .Add("help.htm", "help")
        .Add("logo.gif", "GIF")
        .Add("Manual.pdf", "first manual")
        .Add("Manual.exe", "second manual")
        .Add("My Book.txt", "a book")
        .Add("My+Plus.txt", "a plus")
        .Add("Tom & Jerry.doc", "a cartoon")
        .Add("50% off.txt", "a bargain")
        .Add("guide.html", "a page that is a product")
        .Add("Help.exe", "help program")
        .Add("Readme", "no extension");
    return package;
}

}  // namespace

TEST_F(ExtractProductTest, ItemTextsNameProductsByTheirBaseName)
{
    Use(MatchingPackage());
    struct Case {
        const char* item;
        const char* chosen;  // empty: "Product selection error"
    } cases[] = {
        {"Manual", "Manual.pdf"},            // the first of two with that name
        {"manual", ""},                      // letter case counts
        {"My+Book", "My Book.txt"},          // as the browser sends a space
        {"My Book", "My Book.txt"},
        {"My+Plus", "My+Plus.txt"},          // "+" is a space on both sides
        {"My Plus", "My+Plus.txt"},
        {"Tom+%26+Jerry", "Tom & Jerry.doc"},  // per-cent sequences, once nothing else matched
        {"50%25+off", "50% off.txt"},
        {"guide", "guide.html"},             // a page that is neither index nor help
        {"Help", "Help.exe"},                // help.htm is never a product; Help.exe is
        {"Readme", "Readme"},
        {"index", ""},
        {"help", ""},
        {"logo", ""},
        {"Manual.pdf", ""},                  // the name is matched without its extension
        {"Nothing", ""},
    };
    for (const Case& c : cases) {
        ui.boxes.clear();
        const std::string path = Activate(c.item);
        if (*c.chosen) {
            EXPECT_EQ(path, Work(c.chosen)) << c.item;
            EXPECT_TRUE(ui.Boxes().empty()) << c.item;
        } else {
            EXPECT_EQ(path, "") << c.item;
            EXPECT_EQ(OnlyBox(), StopBox("Product selection error")) << c.item;
        }
    }
    EXPECT_EQ(ReadFileText(Work("Manual.pdf")), "first manual");
    EXPECT_EQ(ReadFileText(Work("Tom & Jerry.doc")), "a cartoon");
    EXPECT_FALSE(FileExists(Work("Manual.exe")));
}

TEST_F(ExtractProductTest, ActivationWritesAHiddenWorkCopyWithThePackagesDate)
{
    const std::string bytes("MZ\x00\x01\xff program", 14);
    TestPackage package;
    package.Add("index.html", "x").Add("Setup.exe", bytes).Add("Empty.dat", "");
    Use(package);

    const std::string path = Activate("Setup");
    ASSERT_EQ(path, Work("Setup.exe"));
    EXPECT_EQ(ReadFileText(path), bytes);
    EXPECT_EQ(StatusOf(path).lastWriteTime, kPackageTime);
    EXPECT_EQ(fake.statusChanges, (std::vector<std::string>{
                                      "SetFileTime " + path + " 1600000000 1600000000",
                                      "SetFileAttributes " + path + " " +
                                          std::to_string(StatusOf(path).attributes | kFileAttributeHidden)}));
#ifdef _WIN32
    EXPECT_EQ(StatusOf(path).creationTime, kPackageTime);
    EXPECT_TRUE(StatusOf(path).attributes & kFileAttributeHidden);
#endif

    // A product of no bytes is an empty file.
    ASSERT_EQ(Activate("Empty"), Work("Empty.dat"));
    EXPECT_TRUE(FileExists(Work("Empty.dat")));
    EXPECT_EQ(ReadFileText(Work("Empty.dat")), "");
    EXPECT_TRUE(ui.Boxes().empty());
}

// The product still runs from its first copy, which can be neither deleted
// nor rewritten: the copy there is opened again, without a word.
TEST_F(ExtractProductTest, ActivatingARunningProductAgainUsesItsCopy)
{
    TestPackage package;
    package.Add("index.html", "x").Add("Tool.exe", "tool");
    Use(package);
    ASSERT_EQ(Activate("Tool"), Work("Tool.exe"));

    const std::string copy = Work("Tool.exe");
    fake.FailWhen(FakePlatform::Op::ReplaceFile, [&](const std::string& p) { return p == copy; });
    fake.statusChanges.clear();
    EXPECT_EQ(Activate("Tool"), copy);
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_EQ(ReadFileText(copy), "tool");
    EXPECT_TRUE(fake.statusChanges.empty()) << "its date is already the package's";
    EXPECT_EQ(WorkFiles(), std::set<std::string>{"Tool.exe"}) << "the new copy that could not replace it is gone";
}

TEST_F(ExtractProductTest, FailuresAndTheirMessages)
{
    using Op = FakePlatform::Op;
    struct Case {
        const char* what;
        Op op;
        bool onTarget;         // the fault hits the work copy, else the program file
        const char* message;   // empty: none
        bool returnsPath;
        bool fileLeft;
    } cases[] = {
        {"program file unreadable", Op::CreateFile, false, "", false, false},
        {"copy cannot be created", Op::CreateFile, true, "Failed to write extracted file (is your hard disk full?)",
         false, false},
        {"copy cannot be written (disk full)", Op::WriteFile, true,
         "Failed to write extracted file (is your hard disk full?)", false, false},
        {"copy's status unreadable", Op::GetFileStatus, true, "Failed to get status of extracted file", false, true},
        {"package's status unreadable", Op::GetFileStatus, false, "Failed to get status of package file", false, true},
        {"date cannot be set", Op::SetFileTime, true, "", true, true},
        {"hidden mark cannot be set", Op::SetFileAttributes, true, "", true, true},
    };
    for (const Case& c : cases) {
        Scene scene;
        TestPackage package;
        package.Add("index.html", "x").Add("Setup.exe", "program");
        package.Install();
        const std::string programFile = package.WriteProgramFile(scene.fake);
        const std::string copy = scene.Work("Setup.exe");
        if (c.op == Op::WriteFile) {
            scene.fake.FailAlways(Op::WriteFile);  // writes carry a handle, not a path
        } else if (c.onTarget) {
            // The copy is made under a name beside it that begins with its own.
            scene.fake.FailWhen(c.op, [copy](const std::string& p) { return p.rfind(copy, 0) == 0; });
        } else {
            scene.fake.FailWhen(c.op, [programFile](const std::string& p) { return p == programFile; });
        }

        const std::string path = scene.app.ExtractProduct("Setup", false);
        EXPECT_EQ(path, c.returnsPath ? copy : "") << c.what;
        if (c.op == Op::CreateFile && !c.onTarget) {
            EXPECT_EQ(scene.OnlyBox(), StopBox("Unable to read file: " + programFile)) << c.what;
        } else if (*c.message) {
            EXPECT_EQ(scene.OnlyBox(), StopBox(c.message)) << c.what;
        } else {
            EXPECT_EQ(scene.OnlyBox(), "0 boxes") << c.what;
        }
        EXPECT_EQ(scene.WorkFiles(), c.fileLeft ? std::set<std::string>{"Setup.exe"} : std::set<std::string>{})
            << c.what;
    }
}

// An entry that reaches past the end of the program file would copy whatever
// memory follows it: the package is refused before anything is written.
TEST_F(ExtractProductTest, AnEntryBeyondTheFileWritesNothing)
{
    TestPackage package;
    package.Add("index.html", "x").Add("Setup.exe", "program");
    package.AddRaw("Broken.exe", 400, 1'000'000);
    Use(package);
    EXPECT_EQ(Activate("Broken"), "");
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text.rfind("Damaged package: ", 0), 0u) << ui.Boxes()[0].text;
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(ExtractProductTest, ExtractionAsksThenSavesWhereTheUserSays)
{
    TestPackage package;
    package.Add("index.html", "x").Add("My Manual.pdf", "%PDF-1.4 manual");
    Use(package);
    const std::string chosen = fake.Root() + "Saved copy.pdf";
    ui.answers = {IdYes};
    ui.savePaths = {chosen};

    EXPECT_EQ(Extract("My+Manual"), chosen);
    EXPECT_EQ(ReadFileText(chosen), "%PDF-1.4 manual");
    EXPECT_EQ(StatusOf(chosen).lastWriteTime, kPackageTime);
    EXPECT_TRUE(WorkFiles().empty()) << "nothing goes into the work folder";

    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[0].text, "This will extract My Manual from the\n package as a separate file\n\nProceed?");
    EXPECT_EQ(ui.Boxes()[0].style, MbYesNo | MbIconQuestion) << "Yes is the default";
    EXPECT_EQ(ui.Boxes()[1].text, "File extracted successfully");
    EXPECT_EQ(ui.Boxes()[1].style, MbOk | MbIconInformation);
    for (const std::string& change : fake.statusChanges) {
        EXPECT_EQ(change.rfind("SetFileAttributes", 0), std::string::npos) << "the user's file is not hidden";
    }
#ifdef _WIN32
    EXPECT_FALSE(StatusOf(chosen).attributes & kFileAttributeHidden);
#endif
}

TEST_F(ExtractProductTest, TheSaveDialogIsMadeFromTheProductsName)
{
    struct Case {
        const char* stored;
        const char* item;
        const char* label;
        const char* pattern;
        const char* extension;
    } cases[] = {
        {"Manual.pdf", "Manual", "PDF Files (*.pdf)", "*.pdf", ".pdf"},
        {"Readme", "Readme", "EADME Files (*readme)", "*readme", "readme"},
        {"Setup.Exe", "Setup", "EXE Files (*.exe)", "*.exe", ".exe"},
    };
    for (const Case& c : cases) {
        Scene scene;
        TestPackage package;
        package.Add("index.html", "x").Add(c.stored, "bytes");
        package.Install();
        package.WriteProgramFile(scene.fake);
        scene.ui.answers = {IdYes};  // and the dialog is cancelled

        EXPECT_EQ(scene.app.ExtractProduct(c.item, true), "") << c.stored;
        ASSERT_EQ(scene.ui.saveDialogs.size(), 1u) << c.stored;
        const SaveFileRequest& dialog = scene.ui.saveDialogs[0];
        EXPECT_EQ(dialog.title, "Select where to save the extracted item");
        EXPECT_EQ(dialog.defaultFileName, c.stored);
        EXPECT_EQ(dialog.defaultExtension, c.extension);
        EXPECT_EQ(dialog.flags, unsigned(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT));
        ASSERT_EQ(dialog.fileTypes.size(), 1u);
        EXPECT_EQ(dialog.fileTypes[0].label, c.label);
        EXPECT_EQ(dialog.fileTypes[0].pattern, c.pattern);
        EXPECT_EQ(scene.ui.Boxes().size(), 1u) << "only the question: a cancel says nothing";
        EXPECT_TRUE(scene.WorkFiles().empty());
    }
}

TEST_F(ExtractProductTest, DecliningWritesNothingAndShowsNoDialog)
{
    TestPackage package;
    package.Add("index.html", "x").Add("Manual.pdf", "manual");
    Use(package);
    ui.answers = {IdNo};
    ui.savePaths = {fake.Root() + "never.pdf"};
    EXPECT_EQ(Extract("Manual"), "");
    EXPECT_EQ(ui.Boxes().size(), 1u);
    EXPECT_TRUE(ui.saveDialogs.empty());
    EXPECT_FALSE(FileExists(fake.Root() + "never.pdf"));
}

// The user's existing file is replaced only by a whole new one: when the new
// one cannot be made, written or put in its place, the old one stays as it
// was, nothing is left beside it and the failure is reported, not a success.
// A file of the user's named as our temporary file once was is never touched.
TEST_F(ExtractProductTest, AFailedExtractionKeepsTheUsersFileWhole)
{
    using Op = FakePlatform::Op;
    TestPackage package;
    package.Add("index.html", "x").Add("Manual.pdf", "new manual");
    Use(package);
    const std::string folder = fake.Root() + "Saved" + kPathSeparator;
    ASSERT_EQ(Sys().CreateDirectory(folder), CreateDirectoryResult::Created);
    const std::string chosen = folder + "Manual.pdf";
    WriteFileText(chosen + ".partial", "the user's own");
    const std::set<std::string> before{"Manual.pdf", "Manual.pdf.partial"};
    const auto names = [&] {
        std::vector<FindData> entries;
        EXPECT_TRUE(Sys().FindFiles(folder, entries));
        std::set<std::string> found;
        for (const FindData& e : entries) {
            if (e.name != "." && e.name != "..") found.insert(e.name);
        }
        return found;
    };

    for (const Op op : {Op::CreateFile, Op::WriteFile, Op::CloseFile, Op::ReplaceFile}) {
        WriteFileText(chosen, "old manual, keep me");
        if (op == Op::WriteFile || op == Op::CloseFile) {
            fake.FailAlways(op);  // these carry a handle or the bytes, not a path
        } else {
            fake.FailWhen(op, [&](const std::string& p) { return p.rfind(chosen, 0) == 0; });
        }
        ui.boxes.clear();
        ui.answers = {IdYes};
        ui.savePaths = {chosen};

        EXPECT_EQ(Extract("Manual"), "");
        EXPECT_EQ(ReadFileText(chosen), "old manual, keep me");
        EXPECT_EQ(names(), before);
        ASSERT_EQ(ui.Boxes().size(), 2u);
        EXPECT_EQ(ui.Boxes()[1].text, "Failed to write extracted file (is your hard disk full?)");
        fake.FailWhen(op, [](const std::string&) { return false; });
    }

    ui.boxes.clear();
    ui.answers = {IdYes};
    ui.savePaths = {chosen};
    EXPECT_EQ(Extract("Manual"), chosen);
    EXPECT_EQ(ReadFileText(chosen), "new manual");
    EXPECT_EQ(ReadFileText(chosen + ".partial"), "the user's own");
    EXPECT_EQ(names(), before);
}

#ifdef _WIN32
// The user's marks on the file stay: a hidden file is replaced and stays
// hidden; a read-only one is the user's word that it stays, and it does,
// with the failure said.
TEST_F(ExtractProductTest, ExtractionKeepsTheMarksOnTheUsersFile)
{
    TestPackage package;
    package.Add("index.html", "x").Add("Manual.pdf", "new manual");
    Use(package);
    const std::string chosen = fake.Root() + "Manual.pdf";
    struct Case {
        std::uint32_t attributes;
        const char* contents;
        const char* message;
    } cases[] = {
        {kFileAttributeHidden, "new manual", "File extracted successfully"},
        {kFileAttributeReadOnly, "old manual", "Failed to write extracted file (is your hard disk full?)"},
    };
    for (const Case& c : cases) {
        WriteFileText(chosen, "old manual");
        ASSERT_TRUE(Sys().SetFileAttributes(chosen, c.attributes));
        ui.boxes.clear();
        ui.answers = {IdYes};
        ui.savePaths = {chosen};
        Extract("Manual");
        EXPECT_EQ(ReadFileText(chosen), c.contents);
        EXPECT_EQ(StatusOf(chosen).attributes & (kFileAttributeHidden | kFileAttributeReadOnly), c.attributes);
        ASSERT_EQ(ui.Boxes().size(), 2u);
        EXPECT_EQ(ui.Boxes()[1].text, c.message);
        ASSERT_TRUE(Sys().SetFileAttributes(chosen, 0x80));  // FILE_ATTRIBUTE_NORMAL, so it can go
    }
}
#endif
