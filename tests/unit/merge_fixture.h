// A synthetic stub in a test folder and a way to run larkspan-merge on it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "merge/cli.h"
#include "package/block_layout.h"

namespace merge_test {

using namespace block;

// Where the blocks lie in the synthetic stub: some code bytes, the branding
// block, more bytes, the directory block, a tail.
inline constexpr std::size_t kHead = 1000;
inline constexpr std::size_t kBrandingPos = kHead;
inline constexpr std::size_t kGap = 333;
inline constexpr std::size_t kDirectoryPos = kBrandingPos + kBrandingSize + kGap;
inline constexpr std::size_t kTail = 517;
inline constexpr std::size_t kStubLength = kDirectoryPos + kDirectorySize + kTail;

// Reserved values the stub carries; a merge must leave them as they are.
inline constexpr std::uint32_t kStubReserved1 = 0x01020304;
inline constexpr std::uint32_t kStubReserved2 = 77;
inline constexpr std::uint32_t kStubDirReserved = 0xA5A5A5A5;

inline void Put(std::string& bytes, std::size_t at, const char* text, std::size_t n)
{
    bytes.replace(at, n, text, n);
}

inline std::uint32_t U32At(const std::string& bytes, std::size_t at)
{
    return ReadU32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

inline void SetU32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    WriteU32(reinterpret_cast<unsigned char*>(bytes.data()) + at, value);
}

// An unmerged stub laid out as the real one is built: both markers of each
// block, use-defaults set, the placeholder in the alternate title and in slot
// 0. The text fields hold leftover bytes so that zero-filling shows.
inline std::string SyntheticStub()
{
    std::string s(kStubLength, '\0');
    for (std::size_t i = 0; i < kStubLength; ++i) s[i] = static_cast<char>('a' + i % 26);

    std::string b(kBrandingSize, '\0');
    Put(b, kBrandingMarkerAt, kBrandingMarker, kMarkerSize);
    Put(b, kBrandingTrailerAt, kBrandingMarker, kMarkerSize);
    SetU32(b, kUseDefaultsAt, 1);
    SetU32(b, kReserved1At, kStubReserved1);
    SetU32(b, kReserved2At, kStubReserved2);
    for (std::size_t i = 0; i < kReservedBytesSize; ++i) b[kReservedBytesAt + i] = static_cast<char>(0x30 + i);
    b.replace(kTitleAt, kTitleSize, kTitleSize, 'T');
    b.replace(kPublisherLinkAt, kPublisherLinkSize, kPublisherLinkSize, 'L');
    Put(b, kAltTitleAt, kUnmergedPlaceholder, kPlaceholderSize);
    s.replace(kBrandingPos, kBrandingSize, b);

    std::string d(kDirectorySize, '\0');
    Put(d, kDirectoryMarkerAt, kDirectoryMarker, kMarkerSize);
    Put(d, kDirectoryTrailerAt, kDirectoryMarker, kMarkerSize);
    SetU32(d, kDirReservedAt, kStubDirReserved);
    for (std::size_t i = 0; i < kDirReservedBytesSize; ++i) d[kDirReservedBytesAt + i] = static_cast<char>(0x40 + i);
    Put(d, SlotAt(0), kUnmergedPlaceholder, kPlaceholderSize);
    s.replace(kDirectoryPos, kDirectorySize, d);
    return s;
}

// The first bytes of a 32-bit Windows program: the MZ header pointing at a PE
// header for the i386. Put over the synthetic stub's head, it makes the
// builder treat the stub as the Windows one.
inline void MakeWindowsStub(std::string& stub)
{
    constexpr std::size_t kPeAt = 0x80;
    Put(stub, 0, "MZ", 2);
    SetU32(stub, 0x3C, kPeAt);
    Put(stub, kPeAt, "PE\0\0\x4c\x01", 6);
}

// An index page the stub shows: it holds the product tag.
inline constexpr char kIndexPage[] = "<html><body>REPLACEPRODUCTS</body></html>";

class MergeTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        stubPath = Path("stub.bin");
        outPath = Path("out.pkg");
        WriteFileText(stubPath, SyntheticStub());
    }

    std::string Path(const std::string& name) const { return fake.Root() + name; }

    // Writes a file into the test folder and returns its path.
    std::string File(const std::string& name, const std::string& contents) const
    {
        WriteFileText(Path(name), contents);
        return Path(name);
    }

    int Run(std::vector<std::string> args)
    {
        std::ostringstream o, e;
        const int code = RunMergeTool(args, toolPath, o, e);
        out = o.str();
        err = e.str();
        return code;
    }

    // A merge of the synthetic stub with the given extra arguments and items.
    int Merge(std::vector<std::string> args)
    {
        std::vector<std::string> all = {"-o", outPath, "--stub", stubPath};
        all.insert(all.end(), args.begin(), args.end());
        return Run(all);
    }

    FakePlatform fake;
    // Where the tool lies as far as it knows: a folder with no stub in it.
#ifdef _WIN32
    std::string toolPath = Path("larkspan-merge.exe");
#else
    std::string toolPath = Path("larkspan-merge");
#endif
    std::string stubPath;
    std::string outPath;
    std::string out;
    std::string err;
};

}  // namespace merge_test
