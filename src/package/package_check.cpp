/*
 * Decides once, in the constructor, whether a package can be used, and keeps the verdict in
 * outcome_, fault_ and table_. The directory layout is validated against the file size first. A
 * block that carries a digest tag is then checked by its tag version, and an unknown version
 * counts as damage. StopText turns the verdict into the message to stop with. Version 2 also
 * leaves one digest per entry in table_ for checking entries as they are copied.
 */
#include "package/package_check.h"

#include <cstring>

#include "package/block_layout.h"
#include "package/directory.h"
#include "package/message_sink.h"
#include "res/message_texts.h"

namespace pd = payload_digest;

PackageCheck::PackageCheck(const PackageFile& file, const unsigned char* directoryBlock)
{
    // Layout comes first because the later checks read entry counts and byte ranges from this
    // block. A count past the slots or a range past the file must stop them before any read.
    if (std::string fault = ValidateDirectory(directoryBlock, file.size()); !fault.empty()) {
        Damage(std::move(fault));
        return;
    }
    // An untagged block gets no seal check, and table_ stays empty.
    if (!pd::CarriesTag(directoryBlock)) return;
    switch (pd::TagVersion(directoryBlock)) {
    case pd::kVersion1: CheckVersion1(file, directoryBlock); return;
    case pd::kVersion2: CheckVersion2(file, directoryBlock); return;
    default: Damage(pd::FaultText(pd::Check::UnknownVersion, directoryBlock)); return;
    }
}

std::string PackageCheck::StopText(const std::string& programFile) const
{
    switch (outcome_) {
    case Outcome::Sound: return {};
    case Outcome::Damaged: return kMsgDamagedPackage + fault_;
    case Outcome::ReadFailed: return FormattedText(kMsgUnableToReadFile, programFile);
    }
    return {};
}

void PackageCheck::Damage(std::string fault)
{
    outcome_ = Outcome::Damaged;
    fault_ = std::move(fault);
    // Clearing table_ means no entry digest survives a fault.
    table_.clear();
}

namespace {

pd::RangeReader ReaderOf(const PackageFile& file)
{
    // Adapts PackageFile::ReadRange to the digest reader. The chunk callback always returns true,
    // so reading never stops early. readFailed is local and ignored, and only ReadRange's result
    // is passed on. file is captured by reference, so the reader must not outlive it.
    return [&file](std::uint64_t offset, std::uint64_t size, const pd::RangeUse& use) {
        bool readFailed = false;
        return file.ReadRange(
            offset, size,
            [&use](const unsigned char* bytes, std::size_t n) {
                use(bytes, n);
                return true;
            },
            readFailed);
    };
}

}  // namespace

void PackageCheck::CheckVersion1(const PackageFile& file, const unsigned char* directoryBlock)
{
    std::vector<pd::Digest> digests;
    if (!pd::ReadEntryDigests(directoryBlock, ReaderOf(file), digests)) {
        outcome_ = Outcome::ReadFailed;
        return;
    }
    // The seal is recomputed from the block and every entry's digest, then compared with the
    // stored one.
    if (pd::SealDigest(directoryBlock, digests) != pd::StoredDigest(directoryBlock)) {
        Damage(pd::FaultText(pd::Check::Mismatch, directoryBlock));
    }
}

void PackageCheck::CheckVersion2(const PackageFile& file, const unsigned char* directoryBlock)
{
    const pd::TagV2 tag = pd::ReadTagV2(directoryBlock);
    const std::uint32_t count = EntryCountOf(directoryBlock);
    // Placement is checked before the tag's offsets are used to read anything from the file.
    if (std::string fault = pd::TagV2PlacementFault(tag, count, file.size()); !fault.empty()) {
        Damage(std::move(fault));
        return;
    }

    // The seal covers the file; the program reads its own loaded block. Only
    // when the two are the same bytes does the seal speak for what is read.
    std::vector<unsigned char> stored(block::kDirectorySize);
    if (!file.ReadBytes(tag.directoryAt, stored.size(), stored.data())) {
        outcome_ = Outcome::ReadFailed;
        return;
    }
    if (std::memcmp(stored.data(), directoryBlock, block::kDirectorySize) != 0) {
        Damage("the directory in the program file is not the one the program carries");
        return;
    }

    pd::Digest top{};
    std::vector<unsigned char> table;
    if (!pd::ReadTopDigest(tag, count, ReaderOf(file), top, table)) {
        outcome_ = Outcome::ReadFailed;
        return;
    }
    if (top != pd::StoredDigest(directoryBlock)) {
        Damage(pd::FaultText(pd::Check::Mismatch, directoryBlock));
        return;
    }
    // Entry i's digest is the first kDigestSize bytes of its table record, at offset i *
    // kTableEntrySize. For i = 2, that is 2 * kTableEntrySize.
    table_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::memcpy(table_[i].data(), table.data() + std::size_t(i) * pd::kTableEntrySize, pd::kDigestSize);
    }
}

// For example, (3, "a.htm") gives: entry 3 ("a.htm") does not match its digest.
std::string EntryDigestFault(std::uint32_t i, const std::string& name)
{
    return "entry " + std::to_string(i) + " (\"" + name + "\") does not match its digest";
}
