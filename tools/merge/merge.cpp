/*
 * Checks a merge's settings, item names and item count, lays the entries out after the stub,
 * confirms the stub is unmerged, and fills its directory and branding blocks. Each check returns a
 * sentence or empty. FillBlocks writes nothing that it checks itself, so it must follow the checks
 * and LayOutEntries, which gives one offset per entry. A stub counts as merged once its first slot
 * has lost the placeholder or its entry count is nonzero.
 */
#include "merge/merge.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "merge/input_files.h"
#include "package/block_layout.h"
#include "package/branding.h"
#include "package/directory.h"
#include "package/paths.h"

using namespace block;

namespace {

// The room a text field leaves for the text: one byte goes to its NUL.
std::string CheckText(const char* what, const std::optional<std::string>& text, std::size_t fieldSize)
{
    if (!text) return {};
    // A field of 64 bytes would take a text of at most 63 bytes.
    if (text->size() > fieldSize - 1) {
        return std::string("the ") + what + " is " + std::to_string(text->size()) + " bytes long; it holds at most " +
               std::to_string(fieldSize - 1);
    }
    // A text stops at its first NUL inside the stub, so the rest would be lost.
    if (text->find('\0') != std::string::npos) return std::string("the ") + what + " contains a NUL byte";
    return {};
}

// Writes text and zero-fills the rest of its field, so no byte of an earlier
// text can show behind the NUL.
void PutText(unsigned char* field, std::size_t fieldSize, const std::string& text)
{
    std::memset(field, 0, fieldSize);
    // At most fieldSize - 1 bytes are copied, so the last byte stays NUL even for a text that was
    // not checked.
    std::memcpy(field, text.data(), std::min(text.size(), fieldSize - 1));
}

bool IsMerged(const unsigned char* directory)
{
    // A fresh stub holds the placeholder in slot 0 and a count of 0; losing either one counts as
    // merged.
    return !HoldsUnmergedPlaceholder(directory) || EntryCountOf(directory) != 0;
}

std::string MergedStubFault(const unsigned char* directory)
{
    // The two messages say which of the two merged conditions was found.
    if (!HoldsUnmergedPlaceholder(directory)) {
        return "the stub is already merged (its first directory slot no longer holds the unmerged placeholder); "
               "merge into a fresh stub";
    }
    return "the stub is already merged (its directory lists " + std::to_string(EntryCountOf(directory)) +
           " entries); merge into a fresh stub";
}

}  // namespace

std::string CheckSettings(const PackageSettings& s)
{
    // Any of the four texts, the alternate title included, conflicts with use-defaults.
    if (s.useDefaults && (s.title || s.publisherName || s.publisherLink || s.altTitle)) {
        return "--use-defaults cannot be combined with --title, --publisher, --link or --alt-title: "
               "the stub then shows its built-in texts";
    }
    // The checks run in this order and the first fault found is returned.
    for (std::string fault : {CheckText("title", s.title, kTitleSize),
                              CheckText("publisher name", s.publisherName, kPublisherNameSize),
                              CheckText("publisher link", s.publisherLink, kPublisherLinkSize),
                              CheckText("alternate title", s.altTitle, kAltTitleSize)}) {
        if (!fault.empty()) return fault;
    }
    if (s.altTitle && s.altTitle->starts_with(kUnsetAltTitlePrefix)) {
        return std::string("the alternate title must not begin with \"") + kUnsetAltTitlePrefix +
               "\": the stub takes such a title as unset";
    }
    return {};
}

std::string CheckEntryName(const std::string& name)
{
    // Length is checked before the other rules, so an overlong name is reported by its size first.
    if (name.size() > kEntryNameSize - 1) {
        return "the name " + Quoted(name) + " is " + std::to_string(name.size()) + " bytes long; a name holds at most " +
               std::to_string(kEntryNameSize - 1);
    }
    if (name.find('\0') != std::string::npos) return "the name " + Quoted(name) + " contains a NUL byte";
    if (std::string fault = EntryNameFault(name); !fault.empty()) return "cannot store this item: " + fault;
    // The stub writes entries into its work folder under these names, so a name
    // must also be one that Windows can create as it stands.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return "the name " + Quoted(name) + " contains a control character";
    }
    if (name.find_first_of("<>\"|?*") != std::string::npos) {
        return "the name " + Quoted(name) + " contains one of < > \" | ? *, which Windows file names cannot hold";
    }
    if (name.back() == '.' || name.back() == ' ') {
        return "the name " + Quoted(name) + " ends in a dot or a space, which Windows drops from file names";
    }
    return {};
}

std::string CheckEntryCount(std::size_t count)
{
    if (count == 0) return "no items given: a package needs at least one file";
    // The count must lie between 1 and kSlotCount inclusive.
    if (count > kSlotCount) {
        return std::to_string(count) + " items given; a package holds at most " + std::to_string(kSlotCount);
    }
    return {};
}

std::string LayOutEntries(std::uint64_t stubLength, const std::vector<PlannedEntry>& entries,
                          std::vector<std::uint32_t>& offsets)
{
    constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
    offsets.clear();
    // The first entry starts where the stub ends and each next one where the last ended: a
    // 300000-byte stub with items of 1000 and 500 bytes gives offsets 300000 and 301000, ending at
    // byte 301500.
    std::uint64_t at = stubLength;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint64_t end = at + entries[i].size;  // both below 2^33: no wrap-around
        // An entry may end exactly at byte 4294967295; one byte more is refused.
        if (at > kLimit || end > kLimit) {
            return "the package would pass 4 GiB: item " + std::to_string(i + 1) + " (" + Quoted(entries[i].name) +
                   ") would end at byte " + std::to_string(end) + ", and offsets are 32-bit (at most " +
                   std::to_string(kLimit) + ")";
        }
        // On a fault, offsets keeps only the entries before the failing one.
        offsets.push_back(static_cast<std::uint32_t>(at));
        at = end;
    }
    return {};
}

std::string CheckStub(const std::vector<unsigned char>& stub, BlockPlacement& placement)
{
    // The markers are first read as a package would be: a stub that already carries a merged
    // directory gets the plain merged message, not a marker count from PlaceStubBlocks.
    const MarkerHits hits = ScanMarkers(stub);
    // A merged package may hold further markers in its payload; say what it is
    // rather than how many markers it holds.
    BlockPlacement first;
    if (FindBlocks(hits, stub.size(), first).empty() && IsMerged(stub.data() + first.directory)) {
        return MergedStubFault(stub.data() + first.directory);
    }
    if (std::string fault = PlaceStubBlocks(hits, stub.size(), placement); !fault.empty()) {
        return "not a usable stub: " + fault;
    }
    // Checked again on the blocks PlaceStubBlocks chose, which may differ from those FindBlocks
    // found.
    if (IsMerged(stub.data() + placement.directory)) return MergedStubFault(stub.data() + placement.directory);
    return {};
}

void FillBlocks(std::vector<unsigned char>& stub, const BlockPlacement& placement, const PackageSettings& s,
                const std::vector<PlannedEntry>& entries, const std::vector<std::uint32_t>& offsets)
{
    unsigned char* d = stub.data() + placement.directory;
    // Both flags are stored as exactly 1 or 0.
    WriteU32(d + kEntryCountAt, static_cast<std::uint32_t>(entries.size()));
    WriteU32(d + kExtractOptionAt, s.extractOption ? 1 : 0);
    WriteU32(d + kTermsFlagAt, s.terms ? 1 : 0);
    // Slots past entries.size() keep what the stub held.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        unsigned char* slot = d + SlotAt(i);
        WriteU32(slot + kEntryOffsetAt, offsets[i]);
        // LayOutEntries kept every end within 32 bits, so each size fits in the cast.
        WriteU32(slot + kEntrySizeAt, static_cast<std::uint32_t>(entries[i].size));
        PutText(slot + kEntryNameAt, kEntryNameSize, entries[i].name);
    }

    unsigned char* b = stub.data() + placement.branding;
    // The alternate title is written even with use-defaults; when none is given, the stub's own
    // bytes stay.
    if (s.altTitle) PutText(b + kAltTitleAt, kAltTitleSize, *s.altTitle);
    if (s.useDefaults) {
        // Returning here leaves the texts and the checksum as the stub had them; the listing then
        // shows the checksum as not used.
        WriteU32(b + kUseDefaultsAt, 1);
        return;
    }
    WriteU32(b + kUseDefaultsAt, 0);
    // A text that is not given is written as empty, not left as the stub's.
    PutText(b + kTitleAt, kTitleSize, s.title.value_or(""));
    PutText(b + kPublisherNameAt, kPublisherNameSize, s.publisherName.value_or(""));
    PutText(b + kPublisherLinkAt, kPublisherLinkSize, s.publisherLink.value_or(""));
    // Last: the checksum covers every byte written above.
    WriteU32(b + kChecksumAt, BrandingChecksum(b));
}
