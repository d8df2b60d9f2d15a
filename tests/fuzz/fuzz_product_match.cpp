// Arbitrary item texts and entry names through the product matcher: a match
// is always one of the given entries, always a product (never an index page,
// help page or picture), and its name answers to the item text by one of the
// two rules.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/pure_code_platform.h"
#include "package/paths.h"
#include "package/product_match.h"
#include "page/form_encoding.h"

namespace {

std::string PlusAsSpace(std::string text)
{
    for (char& c : text) {
        if (c == '+') c = ' ';
    }
    return text;
}

// Index pages, help pages and pictures by their names, worked out here
// rather than by the program's own classifier.
bool IsNeverAProduct(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const auto dot = lower.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : lower.substr(dot);
    return name == "index.html" || name == "index.htm" || lower == "help.html" || lower == "help.htm" ||
           ext == ".jpg" || ext == ".gif";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Entry classes compare names in lower case.
    InstallPureCodePlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Layout: item text \0 entry names separated by \0. Each entry's offset
    // is its position in the list, so a match tells which one it is.
    std::string_view input = InputText(data, size);
    const std::string item = TakeField(input);
    std::vector<ProductEntry> entries;
    while (!input.empty() && entries.size() < 100) {
        const auto i = static_cast<std::uint32_t>(entries.size());
        entries.push_back({i, 1000 + i, TakeField(input)});
    }

    // The first product answering to the plain rule, else the first answering
    // to the decoded text, else none.
    const std::string plainItem = PlusAsSpace(item);
    const std::string decodedItem = DecodeFormText(item);
    std::size_t expected = entries.size();
    std::string shown;
    for (std::size_t k = 0; k < entries.size() && expected == entries.size(); ++k) {
        if (ClassifyEntry(entries[k].name) != EntryClass::Product) continue;
        if (PlusAsSpace(ProductNameOf(entries[k].name)) == plainItem) expected = k, shown = plainItem;
    }
    for (std::size_t k = 0; k < entries.size() && expected == entries.size(); ++k) {
        if (ClassifyEntry(entries[k].name) != EntryClass::Product) continue;
        if (ProductNameOf(entries[k].name) == decodedItem) expected = k, shown = decodedItem;
    }

    const auto match = FindProduct(entries, item);
    if (!match) {
        if (expected != entries.size()) __builtin_trap();  // a product answers but none was found
        return 0;
    }
    const std::uint32_t i = match->entry.offset;
    if (i >= entries.size()) __builtin_trap();  // not one of the entries at all
    const ProductEntry& chosen = entries[i];
    if (match->entry.name != chosen.name || match->entry.size != chosen.size) __builtin_trap();
    if (IsNeverAProduct(chosen.name)) __builtin_trap();  // a page or picture
    if (i != expected || match->shownName != shown) __builtin_trap();
    return 0;
}
