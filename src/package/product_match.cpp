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
    for (const ProductEntry& entry : entries) {
        if (ClassifyEntry(entry.name) != EntryClass::Product) continue;
        if (PlusAsSpace(ProductNameOf(entry.name)) == item) return ProductMatch{entry, item};
    }
    const std::string decoded = DecodeFormText(itemText);
    for (const ProductEntry& entry : entries) {
        if (ClassifyEntry(entry.name) != EntryClass::Product) continue;
        if (ProductNameOf(entry.name) == decoded) return ProductMatch{entry, decoded};
    }
    return std::nullopt;
}
