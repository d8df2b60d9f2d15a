/*
 * Reads a package back from disk into a PackageView, then either lists it or judges it as the stub
 * would. ReadPackageView fills the view in order: file length, marker scan, block placement, the
 * PE head, then both blocks read at their places. WriteListing and VerifyFault only read the view,
 * so they need a successful ReadPackageView first. The listing reports even a faulty package in
 * full, while VerifyFault returns the first fault it meets.
 */
#include "merge/inspect.h"

#include <fstream>

#include "merge/input_files.h"
#include "merge/package_checks.h"
#include "merge/payload_seal.h"
#include "package/block_layout.h"
#include "package/branding.h"
#include "package/directory.h"
#include "package/entry_class_name.h"
#include "package/paths.h"

using namespace block;

namespace {

// One text per line whatever it holds: a newline in a name must not pass for
// the start of another line.
std::string Printable(const std::string& text)
{
    // Bytes below 0x20 and DEL become "\x" plus two lower-case hex digits, so a newline (0x0A)
    // shows as "\x0a"; bytes from 0x80 up pass unchanged.
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 0xF];
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

std::string ChecksumState(const unsigned char* b)
{
    // A nonzero use-defaults flag reports the checksum as not used, without comparing it.
    if (ReadU32(b + kUseDefaultsAt) != 0) return "not used";
    const std::uint32_t stored = ReadU32(b + kChecksumAt);
    const std::uint32_t expected = BrandingChecksum(b);
    if (stored == expected) return "valid";
    // Both values are shown in decimal, so a listing shows how the stored checksum differs from
    // the computed one.
    return "invalid (stored " + std::to_string(stored) + ", expected " + std::to_string(expected) + ")";
}

// The stub takes an alternate title that begins with the placeholder's digits
// as none at all.
std::string AlternateTitle(const unsigned char* b)
{
    const std::string text = ReadText(b + kAltTitleAt, kAltTitleSize);
    // Any text starting with the placeholder prefix is shown as "unset", whatever follows the
    // prefix.
    return text.starts_with(kUnsetAltTitlePrefix) ? "unset" : Printable(text);
}

}  // namespace

std::string ReadPackageView(const std::string& path, PackageView& view)
{
    // The view is reset first, so a failed read leaves nothing from an earlier package in it.
    view = PackageView{};
    view.path = path;
    if (std::string fault = ReadableFileLength(path, view.fileLength); !fault.empty()) return fault;
    MarkerHits hits;
    try {
        std::ifstream in(path, std::ios::binary);
        // A false ScanMarkers is reported as a read failure, like a stream that will not open.
        if (!in.is_open() || !ScanMarkers(in, hits)) return "cannot read " + Quoted(path);
    } catch (const std::exception& e) {
        return "cannot read " + Quoted(path) + ": " + e.what();
    }
    // Block placement depends only on the marker hits and the file length; its fault means the
    // file is no package rather than unreadable.
    if (std::string fault = FindBlocks(hits, view.fileLength, view.placement); !fault.empty()) {
        return Quoted(path) + " is not a package: " + fault;
    }
    std::vector<unsigned char> head;
    // The head is capped at the file length, so a file shorter than kPeHeadBytes is not refused by
    // ReadFileRange.
    const std::size_t headSize = view.fileLength < kPeHeadBytes ? static_cast<std::size_t>(view.fileLength)
                                                                : kPeHeadBytes;
    if (std::string fault = ReadFileRange(path, 0, headSize, head); !fault.empty()) return fault;
    // The signature and the platform are both taken from the head alone.
    view.signature = ReadPeSignature(head.data(), head.size(), view.fileLength);
    view.platform = ReadStubPlatform(head.data(), head.size());
    if (std::string fault = ReadFileRange(path, view.placement.branding, kBrandingSize, view.branding);
        !fault.empty()) {
        return fault;
    }
    return ReadFileRange(path, view.placement.directory, kDirectorySize, view.directory);
}

void WriteListing(const PackageView& view, std::ostream& out)
{
    const unsigned char* b = view.branding.data();
    const unsigned char* d = view.directory.data();
    out << "file: " << Printable(view.path) << '\n'
        << "length: " << view.fileLength << '\n'
        << "platform: " << DescribeStubPlatform(view.platform) << '\n'
        << "signature: " << Printable(DescribePeSignature(view.signature)) << '\n'
        << "branding block: " << view.placement.branding << '\n'
        << "directory block: " << view.placement.directory << '\n'
        << "title: " << Printable(ReadText(b + kTitleAt, kTitleSize)) << '\n'
        << "alternate title: " << AlternateTitle(b) << '\n'
        << "publisher name: " << Printable(ReadText(b + kPublisherNameAt, kPublisherNameSize)) << '\n'
        << "publisher link: " << Printable(ReadText(b + kPublisherLinkAt, kPublisherLinkSize)) << '\n'
        << "use-defaults: " << ReadU32(b + kUseDefaultsAt) << '\n'
        << "extract option: " << ReadU32(d + kExtractOptionAt) << '\n'
        << "terms: " << ReadU32(d + kTermsFlagAt) << '\n'
        << "checksum: " << ChecksumState(b) << '\n';

    // On an unmerged stub the listing still shows the blocks and the seal, but lists no entries.
    const bool unmerged = HoldsUnmergedPlaceholder(d);
    const std::uint32_t count = EntryCountOf(d);
    out << "state: " << (unmerged ? "unmerged stub" : "merged") << '\n' << "entry count: " << count << '\n';
    // A directory fault is printed and listing goes on, unlike VerifyFault, which stops there.
    const std::string fault = ValidateDirectory(d, view.fileLength);
    out << "directory: " << (fault.empty() ? std::string("valid") : "fault: " + Printable(fault)) << '\n';
    WriteSealListing(view, out);
    if (unmerged) return;  // slot 0 holds the placeholder, not an entry

    // Never more slots than the block has, whatever the count says.
    const std::uint32_t listed = count < kSlotCount ? count : static_cast<std::uint32_t>(kSlotCount);
    for (std::uint32_t i = 0; i < listed; ++i) {
        const ProductEntry e = EntryOf(d, i);
        // The names the stub looks for are all ASCII, so lower-casing ASCII
        // letters classifies a name as the stub will.
        const char* kind = EntryClassName(ClassifyEntry(e.name, AsciiLower));
        // Each entry line holds the slot index, offset, size, class and name, separated by tabs.
        out << "entry\t" << i << '\t' << e.offset << '\t' << e.size << '\t' << kind << '\t' << Printable(e.name)
            << '\n';
    }
}

// The checks run in a fixed order and the first fault wins. Branding comes first, then the
// unmerged placeholder, then an empty directory, then the directory's invariants and the seal. The
// start check runs last, after everything it relies on has passed.
std::string VerifyFault(const PackageView& view)
{
    const unsigned char* b = view.branding.data();
    const unsigned char* d = view.directory.data();
    BrandingValues values;
    if (!DecodeBranding(b, values)) return "the branding check fails: checksum " + ChecksumState(b);
    if (HoldsUnmergedPlaceholder(d)) return "the stub is not merged with any product files";
    if (EntryCountOf(d) == 0) return "there are no product files in the package";
    if (std::string fault = ValidateDirectory(d, view.fileLength); !fault.empty()) return "directory fault: " + fault;
    if (std::string fault = SealFault(view); !fault.empty()) return fault;
    return StartFault(view.path, b, d);
}
