#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/user_messages.h"
#include "fake/fake_platform.h"
#include "framework/headless/headless_backend.h"
#include "package/payload_digest.h"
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
// system where the file systems allow it, nothing is to be checked and the
// entry starts on a block boundary;
// whatever that copy leaves (all of it, or the rest after it stopped short),
// and every byte that is checked against a digest, is read a window at a time
// and written. The bytes come out the same every way; a write that fails
// after a short copy fails the whole, a read that fails says so, and bytes
// that do not match their digest are refused.
TEST(CreateAndCopyEntry, CopiedWrittenOrBothTheBytesAreTheSame)
{
    // Over two windows, so that a window's end and the entry's never meet.
    // The entry on a block boundary, where the copy inside the system is tried.
    const std::string before = Pattern(4096, 1), entry = Pattern(2 * PackageFile::kWindowSize + 70000, 2),
                      after = Pattern(500, 3);
    const payload_digest::Digest digest =
        payload_digest::DigestOfBytes(reinterpret_cast<const unsigned char*>(entry.data()), entry.size());
    payload_digest::Digest wrong = digest;
    wrong[5] ^= 1;
    const auto entryWindow = [entry](const std::string& d) { return entry.find(d) != std::string::npos; };
    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> setUp;
        CopyResult result;
    } cases[] = {
        {"copied inside the system", [](FakePlatform&) {}, CopyResult::Copied},
        {"file systems that cannot copy", [](FakePlatform& f) { f.FailAlways(Op::CopyFileRange); }, CopyResult::Copied},
        {"a copy that stops short", [](FakePlatform& f) { f.copyFileRangeLimit = 4097; }, CopyResult::Copied},
        {"a copy that stops at once", [](FakePlatform& f) { f.copyFileRangeLimit = 0; }, CopyResult::Copied},
        {"cannot copy, and the disk is full",
         [](FakePlatform& f) {
             f.FailAlways(Op::CopyFileRange);
             f.FailAlways(Op::WriteFile);
         },
         CopyResult::WriteFailed},
        {"copy fails on the entry's bytes, write too",
         [entryWindow](FakePlatform& f) { f.FailWhen(Op::WriteFile, entryWindow); }, CopyResult::WriteFailed},
        {"the program file cannot be read",
         [](FakePlatform& f) {
             f.copyFileRangeLimit = 0;
             f.FailAlways(Op::ReadFile);
         },
         CopyResult::ReadFailed},
    };
    for (const payload_digest::Digest* expected : {static_cast<const payload_digest::Digest*>(nullptr), &digest}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + (expected ? ", checked" : ", unchecked");
            FakePlatform fake;
            HeadlessBackend ui;
            const std::string source = fake.Root() + "program";
            WriteFileText(source, before + entry + after);
            const PackageFile file = OpenPackageFile(source, ShowStopMessage);
            ASSERT_TRUE(file) << what;
            c.setUp(fake);

            const std::string target = fake.Root() + "entry.bin";
            const ProductEntry e{static_cast<std::uint32_t>(before.size()), static_cast<std::uint32_t>(entry.size()),
                                 "entry.bin"};
            EXPECT_EQ(CreateAndCopyEntry(target, file, e, expected), c.result) << what;
            if (c.result == CopyResult::Copied) {
                EXPECT_EQ(ReadFileText(target), entry) << what;
            }
            // Checked bytes are the bytes written: none go round the hash.
            if (expected) {
                EXPECT_EQ(fake.bytesCopiedInside.load(), 0u) << what;
            }
#ifndef _WIN32
            // Windows copies nothing inside the system; Linux does, here.
            if (!expected && std::string(c.what) == "copied inside the system") {
                EXPECT_EQ(fake.bytesCopiedInside.load(), entry.size()) << what;
            }
#endif
            EXPECT_LE(fake.bytesCopiedInside.load(), fake.copyFileRangeLimit) << what;
            EXPECT_TRUE(ui.Boxes().empty()) << what;
        }
    }

    FakePlatform fake;
    const std::string source = fake.Root() + "program";
    WriteFileText(source, before + entry + after);
    const PackageFile file = OpenPackageFile(source, ShowStopMessage);
    const ProductEntry e{static_cast<std::uint32_t>(before.size()), static_cast<std::uint32_t>(entry.size()), "e"};
    EXPECT_EQ(CreateAndCopyEntry(fake.Root() + "wrong.bin", file, e, &wrong), CopyResult::Damaged);
    // Off a block boundary the bytes are read and written, never copied inside.
    const ProductEntry unaligned{static_cast<std::uint32_t>(before.size() - 1000), 5000, "u"};
    EXPECT_EQ(CreateAndCopyEntry(fake.Root() + "unaligned.bin", file, unaligned, nullptr), CopyResult::Copied);
    EXPECT_EQ(ReadFileText(fake.Root() + "unaligned.bin"), (before + entry).substr(before.size() - 1000, 5000));
    EXPECT_EQ(fake.bytesCopiedInside.load(), 0u);
    std::string read(entry.size(), '\0');
    EXPECT_EQ(ReadEntryBytes(file, e, &digest, reinterpret_cast<unsigned char*>(read.data())), CopyResult::Copied);
    EXPECT_EQ(read, entry);
    EXPECT_EQ(ReadEntryBytes(file, e, &wrong, reinterpret_cast<unsigned char*>(read.data())), CopyResult::Damaged);
    // An entry the file ends inside cannot be read, digest or not.
    const ProductEntry pastTheEnd{static_cast<std::uint32_t>(before.size() + entry.size()), 1000, "e"};
    EXPECT_EQ(ReadEntryBytes(file, pastTheEnd, nullptr, reinterpret_cast<unsigned char*>(read.data())),
              CopyResult::ReadFailed);
}

TEST(CreateAndCopyEntry, EmptyEntryMakesAnEmptyFile)
{
    FakePlatform fake;
    const std::string source = fake.Root() + "program";
    WriteFileText(source, "stub bytes");
    const PackageFile file = OpenPackageFile(source, ShowStopMessage);
    ASSERT_TRUE(file);
    const std::string target = fake.Root() + "empty.gif";
    WriteFileText(target, "old contents");
    const payload_digest::Digest empty = payload_digest::DigestOfBytes(nullptr, 0);
    ASSERT_EQ(CreateAndCopyEntry(target, file, {4, 0, "empty.gif"}, &empty), CopyResult::Copied);
    EXPECT_TRUE(FileExists(target));
    EXPECT_EQ(ReadFileText(target), "");
}

// A positioned read takes the bytes at the offset wherever the file's
// position is, and comes back short at the end.
TEST(NativeFiles, ReadFileAtReadsFromTheOffset)
{
    FakePlatform fake;
    Platform& native = NativePlatform();
    const std::string path = fake.Root() + "source";
    const std::string contents = Pattern(300000, 5);
    WriteFileText(path, contents);
    const FileHandle file = native.CreateFile(path, FileAccess::Read);
    ASSERT_NE(file, kInvalidFile);
    std::string buffer(1000, '\0');
    std::size_t got = 0;
    ASSERT_TRUE(native.ReadFileAt(file, 250000, buffer.data(), buffer.size(), got));
    EXPECT_EQ(got, buffer.size());
    EXPECT_EQ(buffer, contents.substr(250000, 1000));
    ASSERT_TRUE(native.ReadFileAt(file, 299500, buffer.data(), buffer.size(), got));
    EXPECT_EQ(got, 500u);
    EXPECT_EQ(buffer.substr(0, 500), contents.substr(299500));
    ASSERT_TRUE(native.ReadFileAt(file, 400000, buffer.data(), buffer.size(), got));
    EXPECT_EQ(got, 0u);
    native.CloseFile(file);
}

// The system's own copy: the bytes at the offset, to the target's current
// position, which moves on past them, so a write after it lands right behind.
TEST(NativeFiles, CopyFileRangeCopiesFromTheOffsetToThePosition)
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
