#include "package/load_package.h"

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "package/directory.h"
#include "package/embedded_blocks.h"
#include "package/heap_buffer.h"
#include "package/paths.h"
#include "package/program_file.h"
#include "package/write_whole_file.h"
#include "page/compose_index_page.h"
#include "platform/platform.h"
#include "res/message_texts.h"

namespace {

// The page text is the index page's bytes up to the first zero byte: the page
// is 8-bit text, and whatever follows an embedded zero is dropped. Returns the
// message to stop with, or empty.
std::string ReadIndexPageText(const FileImage& image, const ProductEntry& entry, std::string& page)
{
    // size + 10 in 64 bits: a size near 4 GB must not wrap to a tiny block.
    const std::uint64_t need = std::uint64_t(entry.size) + 10;
    if (need > std::numeric_limits<std::size_t>::max()) return kMsgInsufficientMemory;
    const HeapBuffer copy(static_cast<std::size_t>(need));
    if (!copy) return kMsgInsufficientMemory;
    std::memcpy(copy.data(), image.data() + entry.offset, entry.size);
    page.assign(reinterpret_cast<const char*>(copy.data()));  // the ten zero bytes end it at the latest
    return {};
}

std::string WriteIndexPage(const FileImage& image, const ProductEntry& entry, const BrandingValues& branding,
                           const std::string& form, const std::string& target)
{
    std::string page;
    if (std::string failure = ReadIndexPageText(image, entry, page); !failure.empty()) return failure;
    std::string composed;
    switch (ComposeIndexPage(page, branding, form, composed)) {
    case ComposeResult::Composed: break;
    case ComposeResult::NoProductTag: return kMsgNoProductTag;
    case ComposeResult::OutOfMemory: return kMsgInsufficientMemory;
    }
    if (!CreateAndWriteFile(target, composed.data(), composed.size())) {
        return FormattedText(kMsgFailedToWriteFile, target);
    }
    return {};
}

// A page or picture, byte for byte. Whatever lies at the target goes first: a
// file left there read-only or hidden could not be truncated.
bool WriteEntryFile(const FileImage& image, const ProductEntry& entry, const std::string& target)
{
    Sys().DeleteFile(target);
    return CreateAndCopyFile(target, image, entry.offset, entry.size);
}

// The pages as they are, the index page composed. Lists each file it starts;
// returns the message to stop with, or empty.
std::string WritePackageFiles(const PackageLoad& load, const FileImage& image, std::vector<std::string>& written,
                              std::string& indexPagePath)
{
    try {
        for (std::uint32_t i = 0; i < EntryCount(); ++i) {
            const ProductEntry entry = Entry(i);
            const std::string target = load.workFolder + entry.name;
            if (IsIndexPageName(entry.name)) {
                written.push_back(target);
                if (std::string failure = WriteIndexPage(image, entry, *load.branding, load.productForm(), target); !failure.empty()) {
                    return failure;
                }
                indexPagePath = target;  // the highest slot's index page is the one shown
            } else if (IsPageName(entry.name) || IsPictureName(entry.name)) {
                written.push_back(target);
                if (!WriteEntryFile(image, entry, target)) return kMsgCannotWriteTempFiles;
            }
            // Anything else is a product: it stays in the program file until chosen.
        }
        return {};
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Whatever the allocation was for, the package cannot be shown.
    return kMsgInsufficientMemory;
}

}  // namespace

bool LoadPackageFiles(const PackageLoad& load, std::string& indexPagePath)
{
    if (IsUnmergedStub()) {
        load.stop(kMsgUnmergedStub);
        return false;
    }
    if (EntryCount() == 0) {
        load.stop(kMsgNoProductFiles);
        return false;
    }

    try {
        const FileImage image = ReadWholeFile(ProgramFilePath(load.stop), load.stop);
        if (!image) return false;  // the reader has said why

        // The directory is checked before the first byte is written: a count
        // past the slots, bytes beyond the file or a name that would leave the
        // work folder refuse the whole package.
        PackageCheck check(image);
        if (!check.DirectoryFault().empty()) {
            load.stop(kMsgDamagedPackage + check.DirectoryFault());
            return false;
        }
        // Without a work folder every target would be relative to wherever
        // the process happens to run.
        if (load.workFolder.empty()) {
            load.stop(kMsgCannotWriteTempFiles);
            return false;
        }

        // A sealed package's digest is checked on a helper thread while the
        // files are written: one more pass over the bytes beside the copies
        // rather than before them. Nothing reads the work folder until this
        // returns, and a broken seal takes back every file before its message
        // (and comes before any other).
        std::vector<std::string> written;
        const std::string failure = WritePackageFiles(load, image, written, indexPagePath);
        if (const std::string fault = check.Fault(); !fault.empty()) {
            for (const std::string& file : written) Sys().DeleteFile(file);
            indexPagePath.clear();
            load.stop(kMsgDamagedPackage + fault);
            return false;
        }
        if (!failure.empty()) {
            load.stop(failure);
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Whatever the allocation was for, the package cannot be shown.
    load.stop(kMsgInsufficientMemory);
    return false;
}
