// Rewriting the package's index page before it is shown: focus on the product
// list when the page loads, the publisher's branding in place of its tags, and
// the product form in place of every REPLACEPRODUCTS tag.
#pragma once

#include <optional>
#include <string>

// The composed page, or nothing after the message "Cannot find REPLACEPRODUCTS
// tag in index page" when the page has no product tag. Reads the branding
// values and, through the application object, the user's settings.
std::optional<std::string> ComposeIndexPage(const std::string& page);

// The attribute put into the page's first body tag.
inline constexpr char kFocusOnLoad[] = " onload=\"document.appsel.item.focus()\"";
