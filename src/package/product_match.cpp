/*
 * Finds the product entry a submitted item text names, in two passes: first with '+' read as a
 * space on both sides, then with the text form-decoded and compared against the stored names. A
 * match carries the entry, its position and the text that matched.
 */
#include "package/product_match.h"

#include <algorithm>

#include "package/paths.h"
#include "page/form_encoding.h"

namespace {

std::string PlusAsSpace(std::string text)
{
    std::replace(text.begin(), text.end(), '+', ' ');
    return text;
}

}  // namespace

std::optional<ProductMatch> FindProduct(const std::vector<ProductEntry>& entries, const std::string& itemText)
{
    const std::string item = PlusAsSpace(itemText);
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        const ProductEntry& entry = entries[i];
        if (ClassifyEntry(entry.name) != EntryClass::Product) continue;
        if (PlusAsSpace(ProductNameOf(entry.name)) == item) return ProductMatch{entry, i, item};
    }
    // This pass runs only when no product matched above. For "A%26B", the first pass compares
    // "A%26B" and fails; this one compares "A&B".
    const std::string decoded = DecodeFormText(itemText);
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        const ProductEntry& entry = entries[i];
        if (ClassifyEntry(entry.name) != EntryClass::Product) continue;
        if (ProductNameOf(entry.name) == decoded) return ProductMatch{entry, i, decoded};
    }
    return std::nullopt;
}
