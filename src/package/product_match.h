// Which product entry a product form submission names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/directory.h"

struct ProductMatch {
    ProductEntry entry;
    std::uint32_t index = 0;  // the entry's slot
    // The name the user chose, as the confirmation shows it.
    std::string shownName;
};

// The item text arrives as the browser submitted it. First the plain rule: a
// "+" on either side stands for a space, and the first product in directory
// order whose name then equals the text byte for byte wins. Only when none
// does is the text form-decoded ("%26" is "&") and compared with each
// product name as stored, so names the browser encodes can be chosen too.
// Index pages, help pages and pictures are never products.
std::optional<ProductMatch> FindProduct(const std::vector<ProductEntry>& entries, const std::string& itemText);
