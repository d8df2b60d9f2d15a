// Damaged packages for tests, forged from a good one by a short description:
// each hostile case is a line of text, not a binary blob. The end-to-end
// forger tool and the unit tests apply the same descriptions.
//
// A description is a list of edits separated by spaces:
//   count=N            the directory's entry count
//   name[i]=TEXT       entry i's 92-byte name field (92 bytes leave no NUL)
//   offset[i]=N        entry i's offset
//   size[i]=N          entry i's size
//   text[i]=TEXT       TEXT appended to the file, entry i pointed at it
//   page[i]=SIZE       an index page of SIZE bytes (suffix K or M) appended,
//                      entry i pointed at it: the tags at both ends, filler
//                      in a comment between them
//   title=TEXT  publisher=TEXT  link=TEXT  alt-title=TEXT
//                      a branding text field (the field's size leaves no NUL);
//                      the block is marked in use
//   checksum=keep      the branding checksum left as it was; otherwise it is
//                      recomputed whenever the branding block was edited
//   tag=none           the directory's reserved bytes +76 to +159 all zero
//                      (no payload digest, as in a stub never sealed)
//   tag=junk           the same bytes filled with a pattern that is no tag
//   version=N          the payload digest's version
//   table=N            a version 2 digest's table position (after sealing)
//   digest=keep        the payload digest left as it was; otherwise a package
//                      that carries one is sealed again after the edits above
//   digest=wrong       the payload digest sealed again, then one bit of it
//                      flipped
//   flip[i]=K          the low bit of byte K of entry i flipped, after the
//                      sealing: damage done to a finished package
//   flip-file=N        the low bit of byte N of the file flipped, after the
//                      sealing (end-1: the last byte of a version 2 table)
//   flip-directory=K   the low bit of byte K of the directory block flipped,
//                      after the sealing (108: the tag's image size)
//   truncate=N         the file cut to N bytes (always done last)
// N is decimal, 0x-hex, or end, end+K, end-K with end the file's length at
// that point. TEXT is a bare word or a "quoted" string with the escapes \\ \"
// \t \n \xHH; either may end in *K to repeat it K times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/block_layout.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace forge {

using Bytes = std::string;

// The branding checksum as the stub's builder is told to compute it, written
// out again here so that a forged block does not lean on the code under test.
inline std::uint32_t BrandingChecksum(const unsigned char* branding)
{
    std::uint32_t a = 0x19CBCED3u;
    for (std::uint32_t i = 0; i < block::kChecksummedWords; ++i) {
        a += (i + 17) * block::ReadU32(branding + block::kChecksummedAt + 4 * i);
    }
    return (a / 9717u) * 8123u + (a % 9717u) * 51u + 289397u;
}

// The payload digest's tag in the directory block, and the digest as the
// builder is told to compute it, written out again here like the checksum:
// XXH3-128 of the directory block with its 16 digest bytes read as zero,
// followed by the canonical XXH3-128 of each entry in use, in slot order.
inline constexpr std::size_t kDigestMagicAt = 76;
inline constexpr std::size_t kDigestVersionAt = 84;
inline constexpr std::size_t kDigestAt = 88;
inline constexpr std::string_view kDigestMagic("\x89LKSP\r\n\x1a", 8);

inline bool CarriesDigestTag(const Bytes& file, std::size_t directory)
{
    return file.compare(directory + kDigestMagicAt, kDigestMagic.size(), kDigestMagic) == 0;
}

// Where entry i lies in the file, as its slot in the directory says.
struct EntryPlace {
    std::uint64_t offset;
    std::uint64_t size;
};
inline EntryPlace EntryAt(const Bytes& file, std::size_t directory, std::size_t i)
{
    const auto* slot = reinterpret_cast<const unsigned char*>(file.data()) + directory + block::SlotAt(i);
    return {block::ReadU32(slot + block::kEntryOffsetAt), block::ReadU32(slot + block::kEntrySizeAt)};
}

inline std::uint32_t U32In(const Bytes& file, std::size_t at)
{
    return block::ReadU32(reinterpret_cast<const unsigned char*>(file.data()) + at);
}

inline std::string CanonicalDigest(const char* bytes, std::size_t size)
{
    XXH128_canonical_t digest;
    XXH128_canonicalFromHash(&digest, XXH3_128bits(bytes, size));
    return std::string(reinterpret_cast<const char*>(digest.digest), sizeof digest.digest);
}

// Version 2's tag: the directory's place, the image's size, the table's place.
inline constexpr std::size_t kDigestDirectoryAt = 104;
inline constexpr std::size_t kDigestImageSizeAt = 108;
inline constexpr std::size_t kDigestTableAt = 112;

// Version 2, as the builder is told to compute it: a table of each entry's
// canonical XXH3-128 (at the end of the file here), and the top digest:
// XXH3-128 of the file's first image-size bytes, with the digest bytes and,
// in a PE image, the CheckSum and the certificate table entry read as zero,
// followed by the table.
inline bool SealPayloadV2(Bytes& file, std::size_t directory)
{
    const std::uint32_t count = U32In(file, directory + block::kEntryCountAt);
    const std::uint32_t imageSize = U32In(file, directory + kDigestImageSizeAt);
    if (count > block::kSlotCount || imageSize > file.size()) return false;
    std::string table;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto [offset, size] = EntryAt(file, directory, i);
        if (offset + size > file.size()) return false;
        table += CanonicalDigest(file.data() + offset, size);
    }
    // A table already at the end is rewritten where it is, as the builder
    // placed it; otherwise a fresh one goes at the end.
    if (std::uint64_t(U32In(file, directory + kDigestTableAt)) + table.size() == file.size()) {
        file.resize(file.size() - table.size());
    }
    if (file.size() > 0xFFFFFFFFu) return false;
    const std::size_t tableAt = file.size();
    file[directory + kDigestTableAt] = static_cast<char>(tableAt);
    file[directory + kDigestTableAt + 1] = static_cast<char>(tableAt >> 8);
    file[directory + kDigestTableAt + 2] = static_cast<char>(tableAt >> 16);
    file[directory + kDigestTableAt + 3] = static_cast<char>(tableAt >> 24);
    file += table;
    std::string image = file.substr(0, imageSize);
    image.replace(directory + kDigestAt, 16, 16, '\0');
    if (image.size() > 0x40 && image.compare(0, 2, "MZ") == 0) {
        const std::size_t pe = U32In(image, 0x3C);
        const std::size_t optional = pe + 24;
        if (optional + 2 <= image.size() && image.compare(pe, 4, std::string("PE\0\0", 4)) == 0) {
            const bool plus = static_cast<unsigned char>(image[optional]) == 0x0B && image[optional + 1] == 2;
            const std::size_t security = optional + (plus ? 112 : 96) + 4 * 8;
            if (optional + 68 <= image.size()) image.replace(optional + 64, 4, 4, '\0');
            if (security + 8 <= image.size()) image.replace(security, 8, 8, '\0');
        }
    }
    const std::string top = CanonicalDigest((image + table).data(), image.size() + table.size());
    file.replace(directory + kDigestAt, 16, top);
    return true;
}

// False when the entries do not all lie inside the file (nothing to seal).
inline bool SealPayload(Bytes& file, std::size_t directory)
{
    if (U32In(file, directory + kDigestVersionAt) == 2) return SealPayloadV2(file, directory);
    const std::uint32_t count =
        block::ReadU32(reinterpret_cast<const unsigned char*>(file.data()) + directory + block::kEntryCountAt);
    if (count > block::kSlotCount) return false;
    std::string sealed(file, directory, block::kDirectorySize);
    sealed.replace(kDigestAt, 16, 16, '\0');
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto [offset, size] = EntryAt(file, directory, i);
        if (offset + size > file.size()) return false;
        sealed += CanonicalDigest(file.data() + offset, size);
    }
    file.replace(directory + kDigestAt, 16, CanonicalDigest(sealed.data(), sealed.size()));
    return true;
}

// Where each block lies in a package: the first place its leading marker
// occurs with its trailing copy where the layout puts it.
struct BlockPlaces {
    std::size_t branding = std::string::npos;
    std::size_t directory = std::string::npos;
};

inline std::size_t FindBlock(const Bytes& file, const char* marker, std::size_t trailerAt, std::size_t size)
{
    const std::string_view m(marker, block::kMarkerSize);
    for (std::size_t at = file.find(m); at != std::string::npos; at = file.find(m, at + 1)) {
        if (at + size <= file.size() && file.compare(at + trailerAt, m.size(), m) == 0) return at;
    }
    return std::string::npos;
}

inline BlockPlaces FindBlocks(const Bytes& file)
{
    return {FindBlock(file, block::kBrandingMarker, block::kBrandingTrailerAt, block::kBrandingSize),
            FindBlock(file, block::kDirectoryMarker, block::kDirectoryTrailerAt, block::kDirectorySize)};
}

// An index page of exactly size bytes (at least 200): the branding and
// product tags at its start, publisher's name tag at its very end, filler in
// a comment between them.
inline std::string GeneratedIndexPage(std::size_t size)
{
    const std::string head =
        "<html><head><title>ZEL_REPLACE_EBOOKNAME</title></head><body>\n"
        "<h1>ZEL_REPLACE_EBOOKNAME</h1>\nREPLACEPRODUCTS\n<!--\n";
    const std::string tail = "\n-->\n<p id=end>ZEL_REPLACE_NAME</p></body></html>\n";
    if (size < head.size() + tail.size()) return {};
    std::string page = head;
    page.reserve(size);
    static constexpr std::string_view line = "filler to make a large index page, inside a comment\n";
    const std::size_t fill = size - head.size() - tail.size();
    while (page.size() + line.size() <= head.size() + fill) page += line;
    page.append(head.size() + fill - page.size(), '.');
    page += tail;
    return page;
}

namespace detail {

struct Edit {
    std::string key;       // "count", "name", ...
    long index = -1;       // for entry fields
    std::string value;     // raw text after '=', quotes kept
};

inline bool ParseNumber(std::string_view text, std::uint64_t end, std::uint64_t& value)
{
    std::uint64_t base = 0;
    int sign = 0;
    if (text.starts_with("end")) {
        base = end;
        text.remove_prefix(3);
        if (text.empty()) {
            value = base;
            return true;
        }
        if (text[0] != '+' && text[0] != '-') return false;
        sign = text[0] == '+' ? 1 : -1;
        text.remove_prefix(1);
    }
    int radix = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        radix = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    std::uint64_t n = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        n = n * radix + static_cast<std::uint64_t>(digit);
        if (n > 0xFFFFFFFFFFull) return false;
    }
    if (sign < 0 && n > base) return false;
    value = sign == 0 ? n : sign > 0 ? base + n : base - n;
    return true;
}

inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// TEXT: a bare word or a quoted string, then an optional *K.
inline bool ParseText(std::string_view raw, std::string& text)
{
    text.clear();
    std::size_t i = 0;
    if (!raw.empty() && raw[0] == '"') {
        for (i = 1; i < raw.size() && raw[i] != '"'; ++i) {
            if (raw[i] != '\\') {
                text += raw[i];
                continue;
            }
            if (++i == raw.size()) return false;
            switch (raw[i]) {
            case '\\': text += '\\'; break;
            case '"': text += '"'; break;
            case 't': text += '\t'; break;
            case 'n': text += '\n'; break;
            case 'x': {
                if (i + 2 >= raw.size() || HexDigit(raw[i + 1]) < 0 || HexDigit(raw[i + 2]) < 0) return false;
                text += static_cast<char>(HexDigit(raw[i + 1]) * 16 + HexDigit(raw[i + 2]));
                i += 2;
                break;
            }
            default: return false;
            }
        }
        if (i == raw.size()) return false;  // no closing quote
        ++i;
    } else {
        while (i < raw.size() && raw[i] != '*') text += raw[i++];
    }
    if (i == raw.size()) return true;
    if (raw[i] != '*') return false;
    std::uint64_t times = 0;
    if (!ParseNumber(raw.substr(i + 1), 0, times) || times > 1u << 20) return false;
    std::string once;
    once.swap(text);
    for (std::uint64_t k = 0; k < times; ++k) text += once;
    return true;
}

// Splits at spaces outside quotes; each piece is KEY=VALUE or KEY[i]=VALUE.
inline std::string Split(std::string_view description, std::vector<Edit>& edits)
{
    std::size_t i = 0;
    while (i < description.size()) {
        if (description[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t end = i;
        bool quoted = false;
        while (end < description.size() && (quoted || description[end] != ' ')) {
            if (description[end] == '\\' && quoted) ++end;
            else if (description[end] == '"') quoted = !quoted;
            ++end;
        }
        const std::string_view piece = description.substr(i, end - i);
        i = end;
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) return "no '=' in \"" + std::string(piece) + "\"";
        Edit edit;
        std::string_view key = piece.substr(0, eq);
        edit.value = std::string(piece.substr(eq + 1));
        if (const std::size_t open = key.find('['); open != std::string_view::npos) {
            std::uint64_t n = 0;
            if (key.back() != ']' || !ParseNumber(key.substr(open + 1, key.size() - open - 2), 0, n) ||
                n >= block::kSlotCount) {
                return "bad slot in \"" + std::string(piece) + "\"";
            }
            edit.index = static_cast<long>(n);
            key = key.substr(0, open);
        }
        edit.key = std::string(key);
        edits.push_back(edit);
    }
    return {};
}

inline void PutText(Bytes& file, std::size_t at, std::size_t fieldSize, const std::string& text)
{
    file.replace(at, fieldSize, fieldSize, '\0');
    file.replace(at, text.size(), text);
}

inline void PutU32(Bytes& file, std::size_t at, std::uint64_t value)
{
    block::WriteU32(reinterpret_cast<unsigned char*>(file.data()) + at, static_cast<std::uint32_t>(value));
}

}  // namespace detail

// Rewrites file (a good package) as the description says. Returns what is
// wrong with the description or the file, or empty when forged.
inline std::string Forge(Bytes& file, std::string_view description)
{
    using namespace detail;
    std::vector<Edit> edits;
    if (std::string fault = Split(description, edits); !fault.empty()) return fault;
    const BlockPlaces at = FindBlocks(file);
    if (at.branding == std::string::npos || at.directory == std::string::npos) return "the blocks are not found";

    struct TextField {
        const char* key;
        std::size_t at;
        std::size_t size;
    };
    static constexpr TextField kBrandingTexts[] = {
        {"title", block::kTitleAt, block::kTitleSize},
        {"publisher", block::kPublisherNameAt, block::kPublisherNameSize},
        {"link", block::kPublisherLinkAt, block::kPublisherLinkSize},
        {"alt-title", block::kAltTitleAt, block::kAltTitleSize},
    };

    bool brandingEdited = false;
    bool keepChecksum = false;
    std::string digestEdit;
    std::vector<const Edit*> flips;
    const Edit* truncate = nullptr;
    const Edit* table = nullptr;
    std::vector<const Edit*> rawFlips;
    for (const Edit& e : edits) {
        const std::string bad = "bad value in " + e.key + "=" + e.value;
        const std::size_t slot = e.index >= 0 ? at.directory + block::SlotAt(static_cast<std::size_t>(e.index)) : 0;
        const bool entryField = e.key == "name" || e.key == "offset" || e.key == "size" || e.key == "text" ||
                                e.key == "page" || e.key == "flip";
        if (entryField != (e.index >= 0)) return "\"" + e.key + "\" " + (entryField ? "needs" : "takes no") + " a slot";
        std::uint64_t n = 0;
        std::string text;
        if (e.key == "truncate") {
            truncate = &e;
        } else if (e.key == "table") {
            table = &e;
        } else if (e.key == "flip-file" || e.key == "flip-directory") {
            rawFlips.push_back(&e);
        } else if (e.key == "digest") {
            if (e.value != "keep" && e.value != "wrong") return bad;
            digestEdit = e.value;
        } else if (e.key == "flip") {
            flips.push_back(&e);
        } else if (e.key == "tag") {
            if (e.value != "none" && e.value != "junk") return bad;
            for (std::size_t k = 0; k < block::kDirReservedBytesSize; ++k) {
                file[at.directory + block::kDirReservedBytesAt + k] =
                    e.value == "none" ? '\0' : static_cast<char>(0x40 + k);
            }
        } else if (e.key == "version") {
            if (!ParseNumber(e.value, 0, n) || n > 0xFFFFFFFFu) return bad;
            PutU32(file, at.directory + kDigestVersionAt, n);
        } else if (e.key == "checksum") {
            if (e.value != "keep") return bad;
            keepChecksum = true;
        } else if (e.key == "count" || e.key == "offset" || e.key == "size") {
            if (!ParseNumber(e.value, file.size(), n) || n > 0xFFFFFFFFu) return bad;
            const std::size_t where = e.key == "count"    ? at.directory + block::kEntryCountAt
                                      : e.key == "offset" ? slot + block::kEntryOffsetAt
                                                          : slot + block::kEntrySizeAt;
            PutU32(file, where, n);
        } else if (e.key == "name") {
            if (!ParseText(e.value, text) || text.size() > block::kEntryNameSize) return bad;
            PutText(file, slot + block::kEntryNameAt, block::kEntryNameSize, text);
        } else if (e.key == "text" || e.key == "page") {
            if (e.key == "text" && !ParseText(e.value, text)) return bad;
            if (e.key == "page") {
                std::string number = e.value;
                std::uint64_t unit = 1;
                if (!number.empty() && (number.back() == 'K' || number.back() == 'M')) {
                    unit = number.back() == 'K' ? 1024 : 1024 * 1024;
                    number.pop_back();
                }
                if (!ParseNumber(number, 0, n) || n > 1024 * 1024 * 1024 / unit) return bad;
                text = GeneratedIndexPage(static_cast<std::size_t>(n * unit));
                if (text.empty()) return bad;
            }
            if (file.size() + text.size() > 0xFFFFFFFFu) return bad;
            PutU32(file, slot + block::kEntryOffsetAt, file.size());
            PutU32(file, slot + block::kEntrySizeAt, text.size());
            file += text;
        } else {
            bool known = false;
            for (const TextField& f : kBrandingTexts) {
                if (e.key != f.key) continue;
                if (!ParseText(e.value, text) || text.size() > f.size) return bad;
                PutText(file, at.branding + f.at, f.size, text);
                known = true;
            }
            if (!known) return "unknown edit \"" + e.key + "\"";
            PutU32(file, at.branding + block::kUseDefaultsAt, 0);
            brandingEdited = true;
        }
    }
    if (brandingEdited && !keepChecksum) {
        auto* b = reinterpret_cast<unsigned char*>(file.data()) + at.branding;
        block::WriteU32(b + block::kChecksumAt, BrandingChecksum(b));
    }
    if (digestEdit != "keep" && CarriesDigestTag(file, at.directory)) {
        // An entry beyond the file has no digest; the stub refuses it anyway.
        if (SealPayload(file, at.directory) && digestEdit == "wrong") file[at.directory + kDigestAt + 15] ^= 1;
    }
    if (table) {
        std::uint64_t n = 0;
        if (!ParseNumber(table->value, file.size(), n) || n > 0xFFFFFFFFu) return "bad value in table=" + table->value;
        PutU32(file, at.directory + kDigestTableAt, n);
    }
    for (const Edit* flip : rawFlips) {
        std::uint64_t k = 0;
        const bool inFile = flip->key == "flip-file";
        if (!ParseNumber(flip->value, file.size(), k) || k >= (inFile ? file.size() : block::kDirectorySize)) {
            return "bad value in " + flip->key + "=" + flip->value;
        }
        file[static_cast<std::size_t>(inFile ? k : at.directory + k)] ^= 1;
    }
    for (const Edit* flip : flips) {
        const auto [offset, size] = EntryAt(file, at.directory, static_cast<std::size_t>(flip->index));
        std::uint64_t k = 0;
        if (!ParseNumber(flip->value, 0, k) || k >= size || offset + k >= file.size()) {
            return "bad value in flip[" + std::to_string(flip->index) + "]=" + flip->value;
        }
        file[static_cast<std::size_t>(offset + k)] ^= 1;
    }
    if (truncate) {
        std::uint64_t n = 0;
        if (!ParseNumber(truncate->value, file.size(), n) || n > file.size()) return "bad value in truncate=" + truncate->value;
        file.resize(static_cast<std::size_t>(n));
    }
    return {};
}

// An expected outcome written with the placeholders {length} (the forged
// file's length), {stub} (where the payload begins), either with +K or -K,
// and {TEXT*K} (TEXT repeated K times).
inline std::string ExpandOutcome(std::string text, std::uint64_t length, std::uint64_t stub)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        const std::size_t close = open == std::string::npos ? open : text.find('}', open);
        if (close == std::string::npos) break;
        out.append(text, i, open - i);
        const std::string inner = text.substr(open + 1, close - open - 1);
        std::uint64_t n = 0;
        std::string repeated;
        if (inner.starts_with("length") && detail::ParseNumber("end" + inner.substr(6), length, n)) {
            out += std::to_string(n);
        } else if (inner.starts_with("stub") && detail::ParseNumber("end" + inner.substr(4), stub, n)) {
            out += std::to_string(n);
        } else if (inner.find('*') != std::string::npos && detail::ParseText(inner, repeated)) {
            out += repeated;
        } else {
            out.append(text, open, close - open + 1);
        }
        i = close + 1;
    }
    out.append(text, i);
    return out;
}

}  // namespace forge
