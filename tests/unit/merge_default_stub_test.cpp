// Which stub the builder takes when none is given: the one built beside it,
// else the one installed with it under the same prefix.
#include <filesystem>

#include "merge_fixture.h"

using namespace merge_test;
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr char kStub[] = "larkspan.exe";
constexpr char kTool[] = "larkspan-merge.exe";
#else
constexpr char kStub[] = "larkspan";
constexpr char kTool[] = "larkspan-merge";
#endif

TEST_F(MergeTool, AnInstalledBuilderTakesTheStubInstalledWithIt)
{
    fs::create_directories(Path("prefix/bin"));
    fs::create_directories(Path("prefix/share/larkspan"));
    toolPath = (fs::path(Path("prefix/bin")) / kTool).string();
    const std::string installed = (fs::path(Path("prefix/share/larkspan")) / kStub).string();
    const std::string beside = (fs::path(Path("prefix/bin")) / kStub).string();
    const std::string item = File("index.html", kIndexPage);

    // Neither there: the message names the one beside the tool.
    EXPECT_EQ(DefaultStub(toolPath), beside);
    EXPECT_EQ(Run({"-o", outPath, item}), kExitRefused);
    EXPECT_NE(err.find(beside), std::string::npos) << err;

    WriteFileText(installed, SyntheticStub());
    EXPECT_TRUE(fs::equivalent(DefaultStub(toolPath), installed));
    ASSERT_EQ(Run({"-o", outPath, item}), kExitOk) << err;
    EXPECT_EQ(Run({"--verify", outPath}), kExitOk) << err;

    // A stub built beside the tool (a build tree) comes first.
    WriteFileText(beside, "not a stub");
    EXPECT_EQ(DefaultStub(toolPath), beside);
    EXPECT_EQ(Run({"-o", outPath, item}), kExitRefused);
    EXPECT_EQ(DefaultStub(""), "");
}

}  // namespace
