#include "package/extract_product.h"

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>

#include "framework/afx.h"
#include "framework/application.h"
#include "package/directory.h"
#include "package/embedded_blocks.h"
#include "package/package_check.h"
#include "package/paths.h"
#include "package/product_match.h"
#include "package/program_file.h"
#include "package/safe_save.h"
#include "package/write_whole_file.h"
#include "platform/platform.h"
#include "res/message_texts.h"

namespace {

// "PDF Files (*.pdf)|*.pdf||": one file type, made from the extension.
std::string SaveFilterFor(const std::string& extension)
{
    const std::string label = Sys().CharUpper(extension.substr(1)) + " Files (*" + extension + ")";
    return label + "|*" + extension + "||";
}

// Asks where to save the product; empty when the user declines or cancels.
std::string AskForTarget(const std::string& shownName, const std::string& storedName)
{
    std::string question = kMsgConfirmExtraction;
    question.replace(question.find("%s"), 2, shownName);
    if (AfxMessageBox(question, MbYesNo | MbIconQuestion) != IdYes) return {};

    const std::string extension = ExtensionOf(storedName);
    CFileDialog dialog(extension, storedName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, SaveFilterFor(extension));
    dialog.m_ofn.title = kMsgSaveDialogTitle;
    if (dialog.DoModal() != IdOk) return {};
    return dialog.GetPathName();
}

// The product is written to a file of its own beside the target and takes
// the target's place only once it is whole and its bytes matched their digest
// on the way in: a full disk, a read-only folder or a damaged product leaves
// the old file as it was, and nothing else beside it is touched. A work copy
// that cannot be replaced, because the product still runs from it, stays and
// is opened again; a copy cut short or refused by its digest never takes its
// name, so it is never opened as the product. A user's file keeps what the
// user set on it (its permission bits on Linux, its attributes and security
// on Windows), and a file of the user's that happens to be called like our
// temporary one is never touched.
CopyResult SaveProduct(const std::string& target, const PackageFile& file, const ProductEntry& entry,
                       const payload_digest::Digest* expected)
{
    SafeSave save(target);
    if (!save.IsOpen()) return CopyResult::WriteFailed;
    const CopyResult result = CopyEntryBytes(file, entry, expected, save.Handle());
    if (result != CopyResult::Copied) return result;  // the temporary file goes with save
    return save.Commit() ? CopyResult::Copied : CopyResult::WriteFailed;
}

}  // namespace

std::string ExtractPackageProduct(const std::string& itemText, bool extractionMode, const ProductExtraction& from)
{
    try {
        const std::string programFile = ProgramFilePath(from.stop);
        const PackageFile file = OpenPackageFile(programFile, from.stop);
        if (!file) return {};  // the reader has said why

        // The directory is checked against this very file before a byte is
        // copied: an entry beyond its end would copy whatever lies there. Of
        // a sealed package, the seal as far as it goes without the products;
        // the chosen one is checked while it is copied.
        const PackageCheck check(file, DirectoryBlock());
        if (const std::string text = check.StopText(programFile); !text.empty()) {
            from.stop(text);
            return {};
        }

        const std::optional<ProductMatch> match = FindProduct(from.entries, itemText);
        if (!match) {
            from.stop(kMsgProductSelectionError);
            return {};
        }
        const ProductEntry& entry = match->entry;

        std::string target = from.workFolder + entry.name;
        if (extractionMode) {
            target = AskForTarget(match->shownName, entry.name);
            if (target.empty()) return {};
        } else if (from.workFolder.empty()) {
            // Without a work folder the copy would land wherever the process runs.
            from.stop(kMsgCannotWriteTempFiles);
            return {};
        }

        // Only the chosen entry's bytes are copied (or looked at). Damaged
        // or unreadable ones leave nothing behind to be opened or kept.
        const payload_digest::Digest* expected = check.EntryDigest(match->index);
        const CopyResult copied = SaveProduct(target, file, entry, expected);
        if (copied == CopyResult::ReadFailed) {
            from.stop(FormattedText(kMsgUnableToReadFile, programFile));
            return {};
        }
        if (copied == CopyResult::Damaged) {
            from.stop(kMsgDamagedPackage + EntryDigestFault(match->index, entry.name));
            return {};
        }
        const bool written = copied == CopyResult::Copied;

        FileStatus package;
        if (!Sys().GetFileStatus(programFile, package)) {
            from.stop(kMsgPackageFileStatus);
            return {};
        }
        FileStatus copy;
        if (!Sys().GetFileStatus(target, copy)) {
            from.stop(written ? kMsgExtractedFileStatus : kMsgExtractWriteFailed);
            return {};
        }
        // A work copy that could not be rewritten is still the product; a
        // user's file that could not be rewritten is not what was asked for.
        if (extractionMode && !written) {
            from.stop(kMsgExtractWriteFailed);
            return {};
        }

        // The copy carries the package's own date, and a work copy is hidden.
        const std::int64_t packageTime = package.lastWriteTime;
        if (copy.creationTime != packageTime || copy.lastWriteTime != packageTime) {
            Sys().SetFileTime(target, packageTime, packageTime);
            if (!extractionMode) Sys().SetFileAttributes(target, copy.attributes | kFileAttributeHidden);
        }

        if (extractionMode) AfxMessageBox(kMsgFileExtracted, MbOk | MbIconInformation);
        return target;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    from.stop(kMsgInsufficientMemory);
    return {};
}
