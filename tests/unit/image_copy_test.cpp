#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/user_messages.h"
#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "package/program_file.h"
#include "package/write_whole_file.h"
#include "platform/platform.h"

namespace {

using Op = FakePlatform::Op;

std::string Pattern(std::size_t size, unsigned seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return s;
}

}  // namespace

// An entry goes from the program file to its own file by a copy inside the
// system where the file systems allow it; whatever that copy leaves (all of
// it, or the rest after it stopped short) is written from the image, mapped
// or read. The bytes come out the same every way, and a write that fails
// after a short copy fails the whole.
TEST(CreateAndCopyFile, CopiedWrittenOrBothTheBytesAreTheSame)
{
    const std::string before = Pattern(1000, 1), entry = Pattern(70000, 2), after = Pattern(500, 3);
    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> setUp;
        bool written;
    } cases[] = {
        {"copied inside the system", [](FakePlatform&) {}, true},
        {"file systems that cannot copy", [](FakePlatform& f) { f.FailAlways(Op::CopyFileRange); }, true},
        {"a copy that stops short", [](FakePlatform& f) { f.copyFileRangeLimit = 4097; }, true},
        {"a copy that stops at once", [](FakePlatform& f) { f.copyFileRangeLimit = 0; }, true},
        {"cannot copy, and the disk is full",
         [](FakePlatform& f) {
             f.FailAlways(Op::CopyFileRange);
             f.FailAlways(Op::WriteFile);
         },
         false},
        {"copy fails on the entry's bytes, write too",
         [entry](FakePlatform& f) { f.FailWhen(Op::WriteFile, [entry](const std::string& d) { return d == entry; }); },
         false},
    };
    for (const bool mapped : {true, false}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (mapped ? ", mapped" : ", read");
            FakePlatform fake;
            HeadlessBackend ui;
            const std::string source = fake.Root() + "program";
            WriteFileText(source, before + entry + after);
            if (!mapped) fake.FailAlways(Op::MapViewOfFile);
            const FileImage image = ReadWholeFile(source, ShowStopMessage);
            ASSERT_TRUE(image) << what;
            c.setUp(fake);

            const std::string target = fake.Root() + "entry.bin";
            EXPECT_EQ(CreateAndCopyFile(target, image, before.size(), entry.size()), c.written) << what;
            if (c.written) {
                EXPECT_EQ(ReadFileText(target), entry) << what;
            }
            EXPECT_LE(fake.bytesCopiedInside.load(), fake.copyFileRangeLimit) << what;
            EXPECT_TRUE(ui.Boxes().empty()) << what;
        }
    }
}

TEST(CreateAndCopyFile, EmptyEntryMakesAnEmptyFile)
{
    FakePlatform fake;
    const std::string source = fake.Root() + "program";
    WriteFileText(source, "stub bytes");
    const FileImage image = ReadWholeFile(source, ShowStopMessage);
    ASSERT_TRUE(image);
    const std::string target = fake.Root() + "empty.gif";
    WriteFileText(target, "old contents");
    ASSERT_TRUE(CreateAndCopyFile(target, image, 4, 0));
    EXPECT_TRUE(FileExists(target));
    EXPECT_EQ(ReadFileText(target), "");
}

// The system's own mapping: the file's bytes and four zero bytes after them
// (or no view at all, where the system cannot give them), given back whole.
TEST(NativeFileMapping, ViewsEndInFourZeroBytes)
{
    FakePlatform fake;  // for its folder; the calls below go to the system
    Platform& native = NativePlatform();
    for (std::size_t length : {std::size_t(0), std::size_t(5), std::size_t(4095), std::size_t(4096),
                               std::size_t(3) << 20}) {
        const std::string path = fake.Root() + "view" + std::to_string(length);
        const std::string contents = Pattern(length, 7);
        WriteFileText(path, contents);
        const FileHandle file = native.CreateFile(path, FileAccess::Read);
        ASSERT_NE(file, kInvalidFile);
        const auto* view = static_cast<const unsigned char*>(native.MapViewOfFile(file, length));
        native.CloseFile(file);  // the view outlives the handle
        if (!view) continue;     // the caller reads such a file instead
        EXPECT_EQ(std::memcmp(view, contents.data(), length), 0) << length;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(view[length + i], 0) << length << " +" << i;
        native.UnmapViewOfFile(view, length);
    }
}

// The system's own copy: the bytes at the offset, to the target's current
// position, which moves on past them, so a write after it lands right behind.
TEST(NativeFileMapping, CopyFileRangeCopiesFromTheOffsetToThePosition)
{
    FakePlatform fake;
    Platform& native = NativePlatform();
    const std::string source = fake.Root() + "source", target = fake.Root() + "target";
    const std::string contents = Pattern(300000, 9);
    WriteFileText(source, contents);
    const FileHandle from = native.CreateFile(source, FileAccess::Read);
    const FileHandle to = native.CreateFile(target, FileAccess::Write);
    ASSERT_NE(from, kInvalidFile);
    ASSERT_NE(to, kInvalidFile);
    ASSERT_TRUE(native.WriteFile(to, "head", 4));
    const std::size_t copied = native.CopyFileRange(from, 1000, to, 200000);
    ASSERT_LE(copied, 200000u);
    ASSERT_TRUE(native.WriteFile(to, contents.data() + 1000 + copied, 200000 - copied));
    native.CloseFile(from);
    native.CloseFile(to);
    EXPECT_EQ(ReadFileText(target), "head" + contents.substr(1000, 200000));
}
