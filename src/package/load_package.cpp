// Loading the package at start-up: the pages and pictures go from the program
// file into the work folder, and the index page goes there composed.
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "app/larkspan_app.h"
#include "app/user_messages.h"
#include "app/work_folder.h"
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
// is 8-bit text, and whatever follows an embedded zero is dropped.
bool ReadIndexPageText(const FileImage& image, const ProductEntry& entry, std::string& page)
{
    // size + 10 in 64 bits: a size near 4 GB must not wrap to a tiny block.
    const std::uint64_t need = std::uint64_t(entry.size) + 10;
    if (need > std::numeric_limits<std::size_t>::max()) {
        ShowStopMessage(kMsgInsufficientMemory);
        return false;
    }
    const HeapBuffer copy(static_cast<std::size_t>(need));
    if (!copy) {
        ShowStopMessage(kMsgInsufficientMemory);
        return false;
    }
    std::memcpy(copy.data(), image.data() + entry.offset, entry.size);
    page.assign(reinterpret_cast<const char*>(copy.data()));  // the ten zero bytes end it at the latest
    return true;
}

bool WriteIndexPage(const FileImage& image, const ProductEntry& entry, const std::string& form,
                    const std::string& target)
{
    std::string page;
    if (!ReadIndexPageText(image, entry, page)) return false;
    std::string composed;
    switch (ComposeIndexPage(page, brandingValues, form, composed)) {
    case ComposeResult::Composed: break;
    case ComposeResult::NoProductTag: ShowStopMessage(kMsgNoProductTag); return false;
    case ComposeResult::OutOfMemory: ShowStopMessage(kMsgInsufficientMemory); return false;
    }
    return WriteWholeFile(target, composed.data(), composed.size());
}

// A page or picture, byte for byte. Whatever lies at the target goes first: a
// file left there read-only or hidden could not be truncated.
bool WriteEntryFile(const FileImage& image, const ProductEntry& entry, const std::string& target)
{
    Sys().DeleteFile(target);
    return CreateAndCopyFile(target, image, entry.offset, entry.size);
}

}  // namespace

bool CLarkspanApp::LoadPackage()
{
    if (IsUnmergedStub()) {
        ShowStopMessage(kMsgUnmergedStub);
        return false;
    }
    const std::uint32_t count = EntryCount();
    if (count == 0) {
        ShowStopMessage(kMsgNoProductFiles);
        return false;
    }

    try {
        const FileImage image = ReadWholeFile(ProgramFilePath());
        if (!image) return false;  // the reader has said why

        // Every entry is checked before the first byte is written: a count
        // past the slots, bytes beyond the file, a name that would leave the
        // work folder or a broken seal refuse the whole package.
        if (const std::string fault = PackageFault(image); !fault.empty()) {
            ShowStopMessage(kMsgDamagedPackage + fault);
            return false;
        }
        // Without a work folder every target would be relative to wherever
        // the process happens to run.
        if (workFolderPath.empty()) {
            ShowStopMessage(kMsgCannotWriteTempFiles);
            return false;
        }

        for (std::uint32_t i = 0; i < count; ++i) {
            const ProductEntry entry = Entry(i);
            const std::string target = workFolderPath + entry.name;
            if (IsIndexPageName(entry.name)) {
                if (!WriteIndexPage(image, entry, BuildProductForm(), target)) return false;
                indexPagePath = target;  // the highest slot's index page is the one shown
            } else if (IsPageName(entry.name) || IsPictureName(entry.name)) {
                if (!WriteEntryFile(image, entry, target)) {
                    ShowStopMessage(kMsgCannotWriteTempFiles);
                    return false;
                }
            }
            // Anything else is a product: it stays in the program file until chosen.
        }
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Whatever the allocation was for, the package cannot be shown.
    ShowStopMessage(kMsgInsufficientMemory);
    return false;
}
