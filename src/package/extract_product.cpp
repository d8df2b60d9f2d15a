// Writing one product out of the program file: into the work folder to be
// opened (activation), or, after the user has agreed, to a file the user
// picks (extraction).
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>

#include "app/larkspan_app.h"
#include "app/user_messages.h"
#include "app/work_folder.h"
#include "framework/application.h"
#include "package/directory.h"
#include "package/embedded_blocks.h"
#include "package/paths.h"
#include "package/product_match.h"
#include "package/program_file.h"
#include "package/safe_save.h"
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
// the target's place only once it is whole: a full disk or a read-only folder
// leaves the old file as it was, and nothing else beside it is touched.
bool SaveProduct(const std::string& target, const FileImage& image, const ProductEntry& entry)
{
    SafeSave save(target);
    return save.IsOpen() && WriteImageBytes(image, entry.offset, entry.size, save.Handle()) && save.Commit();
}

// The work copy: when it cannot be replaced, because the product still runs
// from it, the old copy stays and is opened again. A copy cut short never
// takes its name, so it is never opened as the product.
bool WriteWorkCopy(const std::string& target, const FileImage& image, const ProductEntry& entry)
{
    return SaveProduct(target, image, entry);
}

// The user's file keeps what the user set on it (its permission bits on
// Linux, its attributes and security on Windows), and a file of the user's
// that happens to be called like our temporary one is never touched.
bool WriteUserFile(const std::string& target, const FileImage& image, const ProductEntry& entry)
{
    return SaveProduct(target, image, entry);
}

}  // namespace

std::string CLarkspanApp::ExtractProduct(const std::string& itemText, bool extractionMode)
{
    try {
        const std::string programFile = ProgramFilePath();
        const FileImage image = ReadWholeFile(programFile);
        if (!image) return {};  // the reader has said why

        // The directory is checked against this very file before a byte is
        // copied: an entry beyond its end would copy whatever lies there.
        if (const std::string fault = PackageFault(image); !fault.empty()) {
            ShowStopMessage(kMsgDamagedPackage + fault);
            return {};
        }

        const std::optional<ProductMatch> match = FindProduct(PackageEntries(), itemText);
        if (!match) {
            ShowStopMessage(kMsgProductSelectionError);
            return {};
        }
        const ProductEntry& entry = match->entry;

        std::string target = workFolderPath + entry.name;
        if (extractionMode) {
            target = AskForTarget(match->shownName, entry.name);
            if (target.empty()) return {};
        } else if (workFolderPath.empty()) {
            // Without a work folder the copy would land wherever the process runs.
            ShowStopMessage(kMsgCannotWriteTempFiles);
            return {};
        }

        // Only the chosen entry's bytes are copied (or looked at).
        const bool written = extractionMode ? WriteUserFile(target, image, entry) : WriteWorkCopy(target, image, entry);

        FileStatus package;
        if (!Sys().GetFileStatus(programFile, package)) {
            ShowStopMessage(kMsgPackageFileStatus);
            return {};
        }
        FileStatus copy;
        if (!Sys().GetFileStatus(target, copy)) {
            ShowStopMessage(written ? kMsgExtractedFileStatus : kMsgExtractWriteFailed);
            return {};
        }
        // A work copy that could not be rewritten is still the product; a
        // user's file that could not be rewritten is not what was asked for.
        if (extractionMode && !written) {
            ShowStopMessage(kMsgExtractWriteFailed);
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
    ShowStopMessage(kMsgInsufficientMemory);
    return {};
}
