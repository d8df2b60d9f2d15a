// Rewriting the package's index page before it is shown: focus on the product
// list when the page loads, the publisher's branding in place of its tags, and
// the product form in place of every REPLACEPRODUCTS tag.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "package/branding.h"

enum class ComposeResult {
    Composed,
    NoProductTag,  // the page has no REPLACEPRODUCTS tag
    OutOfMemory,   // the composed page could not be held in memory
};

// The largest composed page: a 32-bit process cannot hold more in one piece,
// so both builds refuse at the same size.
inline constexpr std::size_t kMaxComposedPageSize = 0x7FFFFFFF;

// Composes page into composed. Shows nothing: the caller says why it failed.
ComposeResult ComposeIndexPage(std::string_view page, const BrandingValues& branding, std::string_view productForm,
                               std::string& composed);

// The attribute put into the page's first body tag.
inline constexpr char kFocusOnLoad[] = " onload=\"document.appsel.item.focus()\"";
