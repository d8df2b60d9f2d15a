// Arbitrary page text through the index page composer: whatever the page
// holds, composing ends with a page, a refusal for want of a product tag, or
// a refusal for want of memory; never a crash. The form and branding values
// come from the input too, so entry names reach the product form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/branding.h"
#include "page/compose_index_page.h"
#include "page/product_form.h"

namespace {

// Takes text up to the next zero byte (or the end) off the front of input.
std::string TakeField(std::string_view& input)
{
    const auto end = input.find('\0');
    std::string field(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Layout: page \0 link \0 name \0 title \0 last-used \0 entry names separated by \0.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string page = TakeField(input);
    BrandingValues branding;
    branding.publisherLink = TakeField(input);
    branding.publisherName = TakeField(input);
    branding.title = TakeField(input);
    ProductFormSettings settings;
    settings.lastUsed = TakeField(input);
    settings.exitOnSelection = !settings.lastUsed.empty() && (settings.lastUsed[0] & 1);
    std::vector<ProductEntry> entries;
    while (!input.empty() && entries.size() < 100) entries.push_back({0, 0, TakeField(input)});

    const std::string form = ProductFormFor(entries, (size & 1) != 0, settings);
    std::string composed;
    const ComposeResult result = ComposeIndexPage(page, branding, form, composed);
    if (result == ComposeResult::Composed && page.find("REPLACEPRODUCTS") == std::string::npos &&
        branding.publisherLink.find("REPLACEPRODUCTS") == std::string::npos &&
        branding.publisherName.find("REPLACEPRODUCTS") == std::string::npos &&
        branding.title.find("REPLACEPRODUCTS") == std::string::npos) {
        __builtin_trap();  // a product tag appeared from nowhere
    }
    if (result != ComposeResult::Composed && !composed.empty()) __builtin_trap();
    return 0;
}
