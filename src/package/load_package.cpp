// Loading the package at start-up: the pages and pictures go from the program
// file into the work folder, and the index page goes there composed.
#include <cstring>
#include <limits>
#include <new>

#include "app/larkspan_app.h"
#include "app/work_folder.h"
#include "framework/application.h"
#include "package/directory.h"
#include "package/embedded_blocks.h"
#include "package/heap_buffer.h"
#include "package/paths.h"
#include "package/program_file.h"
#include "package/write_whole_file.h"
#include "page/compose_index_page.h"
#include "platform/platform.h"

namespace {

void ShowError(const std::string& text)
{
    AfxMessageBox(text, MbOk | MbIconStop);
}

// The page text is the index page's bytes up to the first zero byte: the page
// is 8-bit text, and whatever follows an embedded zero is dropped.
bool ReadIndexPageText(const FileImage& image, const ProductEntry& entry, std::string& page)
{
    // size + 10 in 64 bits: a size near 4 GB must not wrap to a tiny block.
    const std::uint64_t need = std::uint64_t(entry.size) + 10;
    if (need > std::numeric_limits<std::size_t>::max()) {
        ShowError("Insufficient memory");
        return false;
    }
    const HeapBuffer copy(static_cast<std::size_t>(need));
    if (!copy) {
        ShowError("Insufficient memory");
        return false;
    }
    std::memcpy(copy.data(), image.data() + entry.offset, entry.size);
    page.assign(reinterpret_cast<const char*>(copy.data()));  // the ten zero bytes end it at the latest
    return true;
}

bool WriteIndexPage(const FileImage& image, const ProductEntry& entry, const std::string& target)
{
    std::string page;
    if (!ReadIndexPageText(image, entry, page)) return false;
    const std::optional<std::string> composed = ComposeIndexPage(page);
    if (!composed) return false;  // the composer has said why
    return WriteWholeFile(target, composed->data(), composed->size());
}

// A page or picture, byte for byte. Whatever lies at the target goes first: a
// file left there read-only or hidden could not be truncated.
bool WriteEntryFile(const FileImage& image, const ProductEntry& entry, const std::string& target)
{
    Sys().DeleteFile(target);
    return CreateAndWriteFile(target, image.data() + entry.offset, entry.size);
}

}  // namespace

bool CLarkspanApp::LoadPackage()
{
    if (IsUnmergedStub()) {
        ShowError("Stub not merged with any product files");
        return false;
    }
    const std::uint32_t count = EntryCount();
    if (count == 0) {
        ShowError("There are no product files in the package");
        return false;
    }

    try {
        const FileImage image = ReadWholeFile(ProgramFilePath());
        if (!image) return false;  // the reader has said why

        // Every entry is checked before the first byte is written: a count
        // past the slots, bytes beyond the file or a name that would leave the
        // work folder refuse the whole package.
        if (const std::string fault = ValidateDirectory(DirectoryBlock(), image.size()); !fault.empty()) {
            ShowError("Damaged package: " + fault);
            return false;
        }
        // Without a work folder every target would be relative to wherever
        // the process happens to run.
        if (workFolderPath.empty()) {
            ShowError("Unable to create temp files for package");
            return false;
        }

        for (std::uint32_t i = 0; i < count; ++i) {
            const ProductEntry entry = Entry(i);
            const std::string target = workFolderPath + entry.name;
            if (IsIndexPageName(entry.name)) {
                if (!WriteIndexPage(image, entry, target)) return false;
                indexPagePath = target;  // the highest slot's index page is the one shown
            } else if (IsPageName(entry.name) || IsPictureName(entry.name)) {
                if (!WriteEntryFile(image, entry, target)) {
                    ShowError("Unable to create temp files for package");
                    return false;
                }
            }
            // Anything else is a product: it stays in the program file until chosen.
        }
        return true;
    } catch (const std::bad_alloc&) {
        ShowError("Insufficient memory");
        return false;
    }
}
