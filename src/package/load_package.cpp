#include "package/load_package.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "package/directory.h"
#include "package/embedded_blocks.h"
#include "package/heap_buffer.h"
#include "package/package_check.h"
#include "package/paths.h"
#include "package/program_file.h"
#include "package/write_whole_file.h"
#include "page/compose_index_page.h"
#include "platform/platform.h"
#include "res/message_texts.h"

namespace {

// How writing the package's files ended.
struct WriteOutcome {
    std::string failure;  // the message to stop with, or empty
    bool damaged = false;  // an entry did not match its digest: what was written goes
};

WriteOutcome Stop(std::string failure, bool damaged = false)
{
    return {std::move(failure), damaged};
}

// What a failed copy or read of entry i stops with.
WriteOutcome CopyFailure(CopyResult result, std::uint32_t i, const ProductEntry& entry, const std::string& programFile,
                         const std::string& writeFailure)
{
    switch (result) {
    case CopyResult::Copied: return {};
    case CopyResult::ReadFailed: return Stop(FormattedText(kMsgUnableToReadFile, programFile));
    case CopyResult::WriteFailed: return Stop(writeFailure);
    case CopyResult::Damaged: return Stop(kMsgDamagedPackage + EntryDigestFault(i, entry.name), true);
    }
    return {};
}

// The page text is the index page's bytes up to the first zero byte: the page
// is 8-bit text, and whatever follows an embedded zero is dropped.
WriteOutcome ReadIndexPageText(const PackageFile& file, const PackageCheck& check, std::uint32_t i,
                               const ProductEntry& entry, const std::string& programFile, std::string& page)
{
    // size + 10 in 64 bits: a size near 4 GB must not wrap to a tiny block.
    const std::uint64_t need = std::uint64_t(entry.size) + 10;
    if (need > std::numeric_limits<std::size_t>::max()) return Stop(kMsgInsufficientMemory);
    const HeapBuffer copy(static_cast<std::size_t>(need));
    if (!copy) return Stop(kMsgInsufficientMemory);
    const CopyResult read = ReadEntryBytes(file, entry, check.EntryDigest(i), copy.data());
    if (read != CopyResult::Copied) return CopyFailure(read, i, entry, programFile, kMsgInsufficientMemory);
    page.assign(reinterpret_cast<const char*>(copy.data()));  // the ten zero bytes end it at the latest
    return {};
}

// The pages as they are, the index page composed. Lists each file it starts.
WriteOutcome WritePackageFiles(const PackageLoad& load, const PackageFile& file, const PackageCheck& check,
                               const std::string& programFile, std::vector<std::string>& written,
                               std::string& indexPagePath)
{
    for (std::uint32_t i = 0; i < EntryCount(); ++i) {
        const ProductEntry entry = Entry(i);
        const std::string target = load.workFolder + entry.name;
        if (IsIndexPageName(entry.name)) {
            std::string page;
            if (WriteOutcome read = ReadIndexPageText(file, check, i, entry, programFile, page); !read.failure.empty()) {
                return read;
            }
            std::string composed;
            switch (ComposeIndexPage(page, *load.branding, load.productForm(), composed)) {
            case ComposeResult::Composed: break;
            case ComposeResult::NoProductTag: return Stop(kMsgNoProductTag);
            case ComposeResult::OutOfMemory: return Stop(kMsgInsufficientMemory);
            }
            written.push_back(target);
            if (!CreateAndWriteFile(target, composed.data(), composed.size())) {
                return Stop(FormattedText(kMsgFailedToWriteFile, target));
            }
            indexPagePath = target;  // the highest slot's index page is the one shown
        } else if (IsPageName(entry.name) || IsPictureName(entry.name)) {
            // Whatever lies at the target goes first: a file left there
            // read-only or hidden could not be truncated.
            written.push_back(target);
            Sys().DeleteFile(target);
            const CopyResult copy = CreateAndCopyEntry(target, file, entry, check.EntryDigest(i));
            if (copy != CopyResult::Copied) {
                return CopyFailure(copy, i, entry, programFile, kMsgCannotWriteTempFiles);
            }
        }
        // Anything else is a product: it stays in the program file until chosen.
    }
    return {};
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
        const std::string programFile = ProgramFilePath(load.stop);
        const PackageFile file = OpenPackageFile(programFile, load.stop);
        if (!file) return false;  // the reader has said why

        // The directory, and of a sealed package what can be checked without
        // its products, before the first byte is written: a count past the
        // slots, bytes beyond the file, a name that would leave the work
        // folder or a broken seal refuse the whole package.
        const PackageCheck check(file, DirectoryBlock());
        if (const std::string text = check.StopText(programFile); !text.empty()) {
            load.stop(text);
            return false;
        }
        // Without a work folder every target would be relative to wherever
        // the process happens to run.
        if (load.workFolder.empty()) {
            load.stop(kMsgCannotWriteTempFiles);
            return false;
        }

        // Each page and picture is checked against its own digest as it is
        // copied. Nothing reads the work folder until this returns, and a
        // damaged one takes back every file before its message.
        std::vector<std::string> written;
        const WriteOutcome outcome = WritePackageFiles(load, file, check, programFile, written, indexPagePath);
        if (outcome.damaged) {
            for (const std::string& path : written) Sys().DeleteFile(path);
            indexPagePath.clear();
        }
        if (!outcome.failure.empty()) {
            load.stop(outcome.failure);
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
