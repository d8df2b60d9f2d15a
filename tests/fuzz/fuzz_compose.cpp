// Arbitrary page text through the index page composer: whatever the page
// holds, composing ends with a page, a refusal for want of a product tag, or
// a refusal for want of memory; never a crash. The form and branding values
// come from the input too, so entry names reach the product form.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/pure_code_platform.h"
#include "package/branding.h"
#include "page/compose_index_page.h"
#include "page/product_form.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The product form tells pages and pictures apart by their names.
    InstallPureCodePlatform();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Layout: page \0 link \0 name \0 title \0 last-used \0 entry names separated by \0.
    std::string_view input = InputText(data, size);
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
    // A product tag comes from the page or a branding value, or forms where a
    // branding tag is taken out ("REPLACE" tag "PRODUCTS" with an empty value):
    // the passes rescan what earlier ones left. Nothing else can make one.
    const auto holds = [](const std::string& text, const char* tag) { return text.find(tag) != std::string::npos; };
    const bool brandingTagInPage =
        holds(page, "ZEL_REPLACE_LINK") || holds(page, "ZEL_REPLACE_NAME") || holds(page, "ZEL_REPLACE_EBOOKNAME");
    const bool productTagGiven = holds(page, "REPLACEPRODUCTS") || holds(branding.publisherLink, "REPLACEPRODUCTS") ||
                                 holds(branding.publisherName, "REPLACEPRODUCTS") ||
                                 holds(branding.title, "REPLACEPRODUCTS");
    if (result == ComposeResult::Composed && !productTagGiven && !brandingTagInPage) __builtin_trap();
    // A page with a product tag and nothing to rewrite before it always
    // composes: these inputs are far too small to run out of memory.
    if (holds(page, "REPLACEPRODUCTS") && !brandingTagInPage && result != ComposeResult::Composed) __builtin_trap();
    if (result != ComposeResult::Composed && !composed.empty()) __builtin_trap();
    return 0;
}
