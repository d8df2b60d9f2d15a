// A package for tests: a directory block in memory and, when wanted, a real
// program file (stand-in stub bytes followed by the payload) that the fake
// platform reports as the running module. Also puts the program-wide state the
// loader and the composer read (title, settings location, branding values,
// work folder) in place and back.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/user_messages.h"
#include "app/work_folder.h"
#include "fake/fake_platform.h"
#include "framework/application.h"
#include "package/block_layout.h"
#include "package/branding.h"
#include "package/embedded_blocks.h"
#include "package/payload_digest.h"
#include "package/program_file.h"

namespace testpkg {

inline constexpr char kTitle[] = "Harbour Lights";

class TestPackage {
public:
    // The stand-in stub: any bytes will do, the loader never looks at them.
    explicit TestPackage(std::size_t stubSize = 512) : file_(stubSize, 'S'), stubSize_(stubSize) {}

    // Appends contents to the payload and fills the next slot with it.
    TestPackage& Add(const std::string& name, const std::string& contents)
    {
        return AddAt(name, static_cast<std::uint32_t>(file_.size()), contents);
    }
    // Fills the next slot with an entry of given offset and size, payload unchanged.
    TestPackage& AddRaw(const std::string& name, std::uint32_t offset, std::uint32_t size)
    {
        Slot(count_++, offset, size, name);
        return SetCount(count_);
    }
    TestPackage& SetCount(std::uint32_t n)
    {
        block::WriteU32(directory_.data() + block::kEntryCountAt, n);
        return *this;
    }
    TestPackage& ExtractOption(bool on)
    {
        block::WriteU32(directory_.data() + block::kExtractOptionAt, on ? 1 : 0);
        return *this;
    }
    // Slot 0 begins with the 50 placeholder bytes again, as in an unmerged stub.
    TestPackage& Unmerged()
    {
        std::memcpy(directory_.data() + block::SlotAt(0), block::kUnmergedPlaceholder, block::kPlaceholderSize);
        return *this;
    }

    // Seals the package as the builder does: the payload digest's tag and the
    // digest over the directory and the entries as they stand now.
    TestPackage& Seal()
    {
        EXPECT_TRUE(payload_digest::Seal(directory_.data(), reinterpret_cast<const unsigned char*>(file_.data()),
                                         file_.size()));
        return *this;
    }

    // Seals the package as the builder does now (version 2): the directory
    // block goes into the stand-in stub at kSealedDirectoryAt (the stub must
    // be long enough to hold it), the table behind the payload, and the tag
    // over the stub's image. The block the program reads is the sealed one.
    static constexpr std::uint32_t kSealedDirectoryAt = 64;
    TestPackage& SealV2()
    {
        EXPECT_GE(stubSize_, kSealedDirectoryAt + block::kDirectorySize);
        std::vector<unsigned char> file(file_.begin(), file_.end());
        std::memcpy(file.data() + kSealedDirectoryAt, directory_.data(), directory_.size());
        EXPECT_TRUE(payload_digest::SealV2(file, kSealedDirectoryAt, static_cast<std::uint32_t>(stubSize_)));
        file_.assign(file.begin(), file.end());
        std::memcpy(directory_.data(), file.data() + kSealedDirectoryAt, directory_.size());
        return *this;
    }

    const unsigned char* Directory() const { return directory_.data(); }
    unsigned char* MutableDirectory() { return directory_.data(); }
    const std::string& FileBytes() const { return file_; }
    std::string& MutableFileBytes() { return file_; }
    // Where entry i lies in the program file, as its slot says now.
    std::uint32_t EntryOffset(std::uint32_t i) const
    {
        return block::ReadU32(directory_.data() + block::SlotAt(i) + block::kEntryOffsetAt);
    }
    std::uint32_t EntrySize(std::uint32_t i) const
    {
        return block::ReadU32(directory_.data() + block::SlotAt(i) + block::kEntrySizeAt);
    }

    // Points the directory reader at this block (the branding block stays).
    void Install() const { UseBlocksForTesting(nullptr, directory_.data()); }

    // The module path for the fake: lower-case, with ".exe" on Windows, so
    // that the program file rule (folder lower-cased, ".exe" appended) names
    // this very file whatever the letter case of the test folder.
    static std::string ModulePath(const FakePlatform& fake)
    {
#ifdef _WIN32
        return fake.Root() + "package.exe";
#else
        return fake.Root() + "package";
#endif
    }

    // Makes the fake report the module, writes the program file where the
    // loader will look for it, and returns that path.
    std::string WriteProgramFile(FakePlatform& fake) const
    {
        fake.modulePath = ModulePath(fake);
        const std::string path = ProgramFilePath(ShowStopMessage);
        WriteFileText(path, file_);
        return path;
    }

private:
    TestPackage& AddAt(const std::string& name, std::uint32_t offset, const std::string& contents)
    {
        file_ += contents;
        return AddRaw(name, offset, static_cast<std::uint32_t>(contents.size()));
    }
    void Slot(std::uint32_t i, std::uint32_t offset, std::uint32_t size, const std::string& name)
    {
        unsigned char* slot = directory_.data() + block::SlotAt(i);
        block::WriteU32(slot + block::kEntryOffsetAt, offset);
        block::WriteU32(slot + block::kEntrySizeAt, size);
        std::memset(slot + block::kEntryNameAt, 0, block::kEntryNameSize);
        std::memcpy(slot + block::kEntryNameAt, name.data(), std::min(name.size(), block::kEntryNameSize - 1));
    }

    std::array<unsigned char, block::kDirectorySize> directory_{};
    std::string file_;
    std::size_t stubSize_;
    std::uint32_t count_ = 0;
};

// The state start-up would have set, for one test; restored on destruction.
class AppState {
public:
    AppState()
    {
        AfxSetAppName(kTitle);
        AfxSetRegistryKey("Fernhollow");
        AfxSetProfileName(kTitle);
        brandingValues = {"Quillmark Press", "https://quillmark.example/books", kTitle};
    }
    ~AppState()
    {
        UseBlocksForTesting(nullptr, nullptr);
        AfxResetApplicationState();
        brandingValues = {};
        workFolderPath.clear();
    }
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
};

// The key under which the fake keeps a setting of this title.
inline std::string SettingKey(const std::string& entry)
{
    return std::string("Fernhollow\\") + kTitle + "\\LU\\" + entry;
}

}  // namespace testpkg
