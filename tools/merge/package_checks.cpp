/*
 * Judges a package's entries, each a byte range of some file, before and after it is written.
 * PackageRefusal runs three checks in a fixed order (names that clash in the work folder, the
 * index page and its product tag, product names the form would alter) and returns only the first
 * fault, as a sentence. PackageWarnings collects every lesser problem instead, reading each page's
 * text to follow its references and branding tags. StartFault reuses the index page check on an
 * already merged package, whose entries are ranges inside the package file itself.
 * OutputOverwritesInput compares the output with the stub and items by file identity rather than
 * by name.
 */
#include "merge/package_checks.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "merge/input_files.h"
#include "merge/page_references.h"
#include "package/directory.h"
#include "package/paths.h"
#include "page/compose_index_page.h"
#include "res/message_texts.h"
#include "res/resource_strings.h"

namespace fs = std::filesystem;

namespace {

// The tag the stub replaces with the product form; the search for it is case-sensitive.
constexpr char kProductTag[] = "REPLACEPRODUCTS";
// The prefix every branding tag shares; finding it tells FindsProductTag that the composed page
// may differ from the raw one.
constexpr char kBrandingTagStart[] = "ZEL_REPLACE_";
// How much of a page is searched for references and branding tags: a page
// larger than this is no page a publisher writes by hand.
constexpr std::uint64_t kPageScanLimit = 16u << 20;

// Items are counted from 1 in messages, so index 0 reads "item 1".
std::string Item(std::size_t i)
{
    return "item " + std::to_string(i + 1);
}

// The entry's bytes up to at most limit, cut at the first NUL: the page text
// the stub composes.
std::string ReadPageText(const CheckedEntry& e, std::uint64_t limit, std::string& text)
{
    std::vector<unsigned char> bytes;
    // The read stops at limit, so a page longer than kPageScanLimit (16 MiB) is judged by its
    // first 16 MiB only.
    const std::uint64_t size = std::min(e.size, limit);
    if (std::string fault = ReadFileRange(e.path, e.offset, static_cast<std::size_t>(size), bytes); !fault.empty()) {
        return fault;
    }
    // Everything from the first zero byte on is dropped, as the stub's page text ends there;
    // without a zero byte all bytes read are kept.
    text.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
    return {};
}

// Which needles the page text holds, read in pieces: an index page may be
// larger than is worth holding in memory just to find a tag.
std::string FindInPageText(const CheckedEntry& e, const std::vector<std::string_view>& needles,
                           std::vector<bool>& found)
{
    found.assign(needles.size(), false);
    // Starting at 1 keeps longest - 1 below from wrapping around when every needle is empty or
    // there are none.
    std::size_t longest = 1;
    for (std::string_view needle : needles) longest = std::max(longest, needle.size());
    // Cleared so that a reason reported for a failed open comes from this open, not from an
    // earlier call.
    errno = 0;
    std::ifstream in(e.path, std::ios::binary);
    if (!in.is_open()) return "cannot read " + Quoted(e.path) + ": " + SystemReason("it cannot be opened for reading");
    // For an item the offset is 0; for an entry of a verified package it is the entry's start
    // inside the package file.
    in.seekg(static_cast<std::streamoff>(e.offset));
    std::vector<char> chunk(1 << 20);
    std::string window;
    for (std::uint64_t left = e.size; left > 0;) {
        // Pieces are at most 1 MiB: an entry of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB.
        const std::size_t want = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
        in.read(chunk.data(), static_cast<std::streamsize>(want));
        // A short read means the file ended or failed inside the entry; the message names the byte
        // the entry should reach.
        if (static_cast<std::size_t>(in.gcount()) != want) {
            return "cannot read " + Quoted(e.path) + ": it ended or failed before byte " +
                   std::to_string(e.offset + e.size);
        }
        left -= want;
        std::string_view piece(chunk.data(), want);
        // The page text ends at a NUL, so the rest of this piece is cut off and setting left to 0
        // ends the loop after it.
        if (const auto nul = piece.find('\0'); nul != std::string_view::npos) {
            piece = piece.substr(0, nul);
            left = 0;
        }
        window.append(piece);
        for (std::size_t i = 0; i < needles.size(); ++i) {
            // A needle once found stays found; the window holds the kept tail of the earlier
            // pieces plus this one.
            found[i] = found[i] || window.find(needles[i]) != std::string::npos;
        }
        // Keep just enough to find a needle that straddles two pieces.
        if (window.size() >= longest) window.erase(0, window.size() - (longest - 1));
    }
    return {};
}

// Whether the stub finds a product tag once the branding is filled in: the
// tag itself, or (rarely) one that a branding text completes. The branding
// tags cannot overlap the product tag, so a tag in the page always survives.
std::string FindsProductTag(const CheckedEntry& e, const BrandingValues& branding, bool& finds)
{
    std::vector<bool> found;
    // The needle order fixes the meaning of found: found[0] is the product tag, found[1] the
    // branding prefix.
    if (std::string fault = FindInPageText(e, {kProductTag, kBrandingTagStart}, found); !fault.empty()) return fault;
    finds = found[0];
    // The tag already present, or no branding tag that could change the text, settles the answer
    // without composing the page.
    if (finds || !found[1]) return {};
    std::string page;
    if (e.size > kMaxComposedPageSize) {
        finds = true;  // too large to compose: the stub runs out of memory, which is no missing tag
        return {};
    }
    if (std::string fault = ReadPageText(e, e.size, page); !fault.empty()) return fault;
    std::string composed;
    // Only NoProductTag counts as a missing tag; every other result of composing counts as found.
    finds = ComposeIndexPage(page, branding, "", composed) != ComposeResult::NoProductTag;
    return {};
}

// For a Windows stub names are compared ignoring ASCII letter case: "Index.HTML" and "index.html"
// both give the key "index.html".
std::string NameKey(const std::string& name, bool caseBlind)
{
    return caseBlind ? AsciiLower(name) : name;
}

std::string NameClashFault(const std::vector<CheckedEntry>& entries, bool caseBlind)
{
    std::map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        // emplace keeps the first index under a key, so a repeated key points it at the earlier
        // entry for the message.
        const auto [it, fresh] = seen.emplace(NameKey(name, caseBlind), i);
        if (fresh) continue;
        const std::string& earlier = entries[it->second].name;
        const std::string both = "items " + std::to_string(it->second + 1) + " and " + std::to_string(i + 1);
        // Equal names are told apart from names differing only in case; the second message can
        // only arise when caseBlind is set.
        if (earlier == name) {
            return both + " are both stored as " + Quoted(name) +
                   ": the later one would overwrite the earlier in the work folder; store one under another "
                   "name (NAME=PATH)";
        }
        return both + ", " + Quoted(earlier) + " and " + Quoted(name) +
               ", differ only in letter case: a Windows work folder holds them as one file, so the later one "
               "would overwrite the earlier; store one under another name (NAME=PATH)";
    }
    return {};
}

// The named character references a browser decodes in text even without
// their semicolon (the old HTML set); every other one needs it.
constexpr std::string_view kBareReferences[] = {
    "AElig", "AMP", "Aacute", "Acirc", "Agrave", "Aring", "Atilde", "Auml", "COPY", "Ccedil", "ETH", "Eacute",
    "Ecirc", "Egrave", "Euml", "GT", "Iacute", "Icirc", "Igrave", "Iuml", "LT", "Ntilde", "Oacute", "Ocirc",
    "Ograve", "Oslash", "Otilde", "Ouml", "QUOT", "REG", "THORN", "Uacute", "Ucirc", "Ugrave", "Uuml", "Yacute",
    "aacute", "acirc", "acute", "aelig", "agrave", "amp", "aring", "atilde", "auml", "brvbar", "ccedil", "cedil",
    "cent", "copy", "curren", "deg", "divide", "eacute", "ecirc", "egrave", "eth", "euml", "frac12", "frac14",
    "frac34", "gt", "iacute", "icirc", "iexcl", "igrave", "iquest", "iuml", "laquo", "lt", "macr", "micro",
    "middot", "nbsp", "not", "ntilde", "oacute", "ocirc", "ograve", "ordf", "ordm", "oslash", "otilde", "ouml",
    "para", "plusmn", "pound", "quot", "raquo", "reg", "sect", "shy", "sup1", "sup2", "sup3", "szlig", "thorn",
    "times", "uacute", "ucirc", "ugrave", "uml", "uuml", "yacute", "yen", "yuml",
};

// ASCII-only tests, so the verdict depends neither on the locale nor on whether char is signed.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsAlnum(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The first text in name that a browser reads as a character reference, as
// written: &#38; or &#x26 (numeric, the semicolon optional), &name; (any name
// with its semicolon: which names exist is the browser's business), or one of
// the old names without it (&copy2024). A lone & is plain text.
std::optional<std::string> CharacterReferenceIn(const std::string& name)
{
    // Each & is tried in turn; a candidate that is no reference resumes the search after that &.
    for (std::size_t at = name.find('&'); at != std::string::npos; at = name.find('&', at + 1)) {
        std::size_t end = at + 1;
        // Numeric form: after "&#" an optional x or X picks hex digits, and at least one digit
        // must follow.
        if (end < name.size() && name[end] == '#') {
            ++end;
            const bool hex = end < name.size() && (name[end] == 'x' || name[end] == 'X');
            if (hex) ++end;
            const std::size_t digits = end;
            while (end < name.size() && (hex ? IsHexDigit(name[end]) : IsDigit(name[end]))) ++end;
            // "&#" or "&#x" without a digit is plain text, so the search moves on.
            if (end == digits) continue;
            // The semicolon is taken when present and not required: "&#38a" gives "&#38", "&#x26;"
            // gives "&#x26;".
            if (end < name.size() && name[end] == ';') ++end;
            return name.substr(at, end - at);
        }
        while (end < name.size() && IsAlnum(name[end])) ++end;
        // An & followed by no letter or digit, such as "A & B", is plain text.
        if (end == at + 1) continue;
        // With its semicolon any name counts, known or not: "&foo;" is returned whole.
        if (end < name.size() && name[end] == ';') return name.substr(at, end + 1 - at);
        const std::string_view word(name.data() + at + 1, end - at - 1);
        for (std::string_view bare : kBareReferences) {
            // Without a semicolon a word that begins with an old name yields just that name:
            // "&copy2024" gives "&copy"; the first name in list order wins.
            if (word.starts_with(bare)) return name.substr(at, bare.size() + 1);
        }
    }
    return std::nullopt;
}

std::string ProductNameFault(const std::vector<CheckedEntry>& entries)
{
    // Built once and shared by every product message.
    static const std::string kChoosing =
        std::string("so choosing it would always give \"") + kMsgProductSelectionError + "\"";
    for (const CheckedEntry& e : entries) {
        // Only product entries are listed in the form, so pages and pictures are not checked here.
        if (ClassifyEntry(e.name, AsciiLower) != EntryClass::Product) continue;
        const std::string product = ProductNameOf(e.name);
        const std::string whose = "the product name " + Quoted(product) + " (of " + Quoted(e.name) + ")";
        // The form lists names as they are, so the browser reads the reference.
        if (const auto reference = CharacterReferenceIn(product)) {
            return whose + " holds " + Quoted(*reference) +
                   ", which the product form shows as the character it stands for, " + kChoosing +
                   "; write the character itself (a lone & is fine)";
        }
        // An option without a value submits its text with spaces trimmed and collapsed.
        if (product.starts_with(' ') || product.ends_with(' ') || product.find("  ") != std::string::npos) {
            return whose + " begins or ends with a space or holds two in a row, which the browser trims or "
                           "collapses when it submits the choice, " + kChoosing + "; store it under single spaces";
        }
    }
    return {};
}

std::vector<CheckedEntry> EntriesOfDirectory(const std::string& path, const unsigned char* directory)
{
    std::vector<CheckedEntry> entries;
    // Each entry keeps the package's own path, with its offset and size inside that file.
    for (std::uint32_t i = 0; i < EntryCountOf(directory); ++i) {
        const ProductEntry e = EntryOf(directory, i);
        entries.push_back({e.name, path, e.offset, e.size});
    }
    return entries;
}

// The entries the stub writes into the work folder, where a page finds them.
bool IsWrittenBesidePage(const std::string& name)
{
    // The index page test gets no case function, unlike the page and picture tests, which compare
    // through AsciiLower.
    return IsIndexPageName(name) || IsPageName(name, AsciiLower) || IsPictureName(name, AsciiLower);
}

void ReferenceWarnings(const std::vector<CheckedEntry>& entries, std::size_t page, const std::string& text,
                       bool caseBlind, std::vector<std::string>& warnings)
{
    std::map<std::string, std::size_t> byName;
    // emplace keeps the first entry under each key, so a reference resolves to the earliest
    // matching entry.
    for (std::size_t i = 0; i < entries.size(); ++i) byName.emplace(NameKey(entries[i].name, caseBlind), i);
    // Each referenced file is reported at most once per page, however often the page names it.
    std::set<std::string> told;
    const std::string who = Quoted(entries[page].name);
    for (const std::string& reference : PageReferences(text)) {
        const std::optional<std::string> file = LocalFileOf(reference);
        // References for which LocalFileOf gives no file are not checked.
        if (!file || !told.insert(*file).second) continue;
        const auto it = byName.find(NameKey(*file, caseBlind));
        if (it == byName.end()) {
            // Every file of a package lies beside the index page.
            const bool inFolder = file->find_first_of("/\\") != std::string::npos;
            warnings.push_back(who + " refers to " + Quoted(reference) + ", which is not in the package" +
                               (inFolder ? " (a package has no folders)" : "") +
                               "; the browser will find nothing there");
            continue;
        }
        const std::string& target = entries[it->second].name;
        // Pages and pictures are found beside the page; any other target is a product entry and
        // gets the warning below.
        if (IsWrittenBesidePage(target)) continue;
        warnings.push_back(who + " refers to " + Quoted(reference) + ", but " + Quoted(target) +
                           " is a product, not a page file: the stub writes only .html/.htm pages and .jpg/.gif "
                           "pictures beside the page, so the browser will not find it, and " +
                           Quoted(ProductNameOf(target)) + " appears in the product form");
    }
}

void BrandingTagWarnings(const std::string& page, const std::string& text, const PackageSettings& settings,
                         std::vector<std::string>& warnings)
{
    if (settings.useDefaults) return;  // the stub's own texts fill the tags
    struct Tag {
        const char* tag;
        const char* option;
        bool given;
    } tags[] = {{"ZEL_REPLACE_NAME", "--publisher", settings.publisherName.has_value()},
                {"ZEL_REPLACE_LINK", "--link", settings.publisherLink.has_value()}};
    for (const Tag& t : tags) {
        // A tag warns only when the index page uses it and its option was left unset; an option
        // given as an empty text raises nothing.
        if (t.given || text.find(t.tag) == std::string::npos) continue;
        warnings.push_back(Quoted(page) + " uses " + t.tag + ", but no " + t.option +
                           " is given: the tag becomes empty text");
    }
}

}  // namespace

std::string OutputOverwritesInput(const MergeRequest& request)
{
    const fs::path output(request.outputPath);
    std::error_code error;
    // An output that does not exist yet cannot be an input; an error from exists is treated the
    // same way.
    if (!fs::exists(output, error)) return {};
    const auto same = [&](const std::string& path) {
        std::error_code ignored;
        // An error while comparing, such as an input that cannot be examined, counts as not the
        // same file.
        return fs::equivalent(output, fs::path(path), ignored);
    };
    const std::string fix = "; name another output file";
    // The stub is checked before the items, and only the first match is reported.
    if (same(request.stubPath)) {
        return "the output " + Quoted(request.outputPath) + " is the stub " + Quoted(request.stubPath) +
               ": writing the package would destroy the stub" + fix;
    }
    for (std::size_t i = 0; i < request.items.size(); ++i) {
        if (!same(request.items[i].path)) continue;
        return "the output " + Quoted(request.outputPath) + " is " + Item(i) + ", " + Quoted(request.items[i].path) +
               ": writing the package would destroy that file" + fix;
    }
    return {};
}

BrandingValues ShownBranding(const unsigned char* brandingBlock)
{
    BrandingValues values;
    DecodeBranding(brandingBlock, values);
    // The built-in title takes the place of an empty one, so the tag checks see the text the end
    // user gets.
    if (values.title.empty()) values.title = kAppTitleString;
    return values;
}

std::string IndexPageFault(const std::vector<CheckedEntry>& entries, const BrandingValues& branding)
{
    bool hasIndexPage = false;
    for (const CheckedEntry& e : entries) {
        if (!IsIndexPageName(e.name)) continue;
        hasIndexPage = true;
        bool finds = false;
        // Every entry with an index page name is composed and must yield the tag; the first that
        // fails or cannot be read is reported.
        if (std::string fault = FindsProductTag(e, branding, finds); !fault.empty()) return fault;
        if (!finds) {
            return "the index page " + Quoted(e.name) + " has no " + kProductTag + " tag, so the end user gets \"" +
                   kMsgNoProductTag + "\"; put " + kProductTag +
                   " where the product form goes (the tag is case-sensitive)";
        }
    }
    if (hasIndexPage) return {};
    const std::string fault =
        std::string("nothing is stored as \"index.html\" or \"index.htm\", so the end user gets \"") +
        kMsgNoIndexPage + "\"";
    // Reached only when no entry matches exactly: a case variant such as "Index.HTML" earns the
    // hint "index.html".
    for (const CheckedEntry& e : entries) {
        const std::string lower = AsciiLower(e.name);
        if (IsIndexPageName(lower)) {
            return fault + "; did you mean " + Quoted(lower) + "? The index page's name is case-sensitive, and " +
                   Quoted(e.name) + " differs in letter case";
        }
    }
    return fault + "; store the index page under one of these names (e.g. index.html=PATH)";
}

std::string PackageRefusal(const std::vector<CheckedEntry>& entries, const StubPlatform& platform,
                           const BrandingValues& branding)
{
    // Name clashes come first, then the index page, then product names; case is ignored only for a
    // Windows stub.
    if (std::string fault = NameClashFault(entries, platform.system == StubSystem::Windows); !fault.empty()) {
        return fault;
    }
    if (std::string fault = IndexPageFault(entries, branding); !fault.empty()) return fault;
    return ProductNameFault(entries);
}

std::string StartFault(const std::string& packagePath, const unsigned char* brandingBlock,
                       const unsigned char* directoryBlock)
{
    // The entries are read from the directory block, and their bytes from inside the package file
    // itself.
    return IndexPageFault(EntriesOfDirectory(packagePath, directoryBlock), ShownBranding(brandingBlock));
}

std::vector<std::string> PackageWarnings(const std::vector<CheckedEntry>& entries, const StubPlatform& platform,
                                         const PackageSettings& settings, const std::string& outputPath)
{
    std::vector<std::string> warnings;
    // Same rule as the refusal: a Windows work folder holds names differing only in case as one
    // file.
    const bool caseBlind = platform.system == StubSystem::Windows;
    std::map<std::string, std::size_t> byProductName;
    bool hasProduct = false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        if (ClassifyEntry(name, AsciiLower) != EntryClass::Product) continue;
        hasProduct = true;
        // What the product form matches a submitted item against.
        std::string match = ProductNameOf(name);
        // The form matches with + read as a space, so "Big+Box" and "Big Box" share one product
        // name.
        std::replace(match.begin(), match.end(), '+', ' ');
        // The first product under a match keeps it; each later one adds a warning naming the
        // earlier.
        if (auto [it, fresh] = byProductName.emplace(match, i); !fresh) {
            warnings.push_back("products " + Quoted(entries[it->second].name) + " and " + Quoted(name) +
                               " share the product name " + Quoted(match) +
                               "; choosing it always gives the earlier one");
        }
    }
    if (!hasProduct) warnings.push_back("the package has no product: its product form lists nothing to choose");
    // The name is lowered first, so "SETUP.EXE" passes.
    if (platform.system == StubSystem::Windows && !AsciiLower(outputPath).ends_with(".exe")) {
        warnings.push_back("the output " + Quoted(outputPath) +
                           " does not end in .exe: the Windows stub reads its own file under its name with .exe, "
                           "so under this name it cannot start");
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Only page entries are read; pictures and products hold no references.
        if (!IsPageName(entries[i].name, AsciiLower)) continue;
        std::string text;
        if (!ReadPageText(entries[i], kPageScanLimit, text).empty()) continue;  // written already: nothing to add
        // Branding tags are looked for in index pages only; references in every page.
        if (IsIndexPageName(entries[i].name)) BrandingTagWarnings(entries[i].name, text, settings, warnings);
        ReferenceWarnings(entries, i, text, caseBlind, warnings);
    }
    return warnings;
}
