// The product form: the drop-down list of the package's products, the
// Activate button, the extract and exit boxes and the help button.
#pragma once

#include <string>
#include <vector>

#include "package/directory.h"

// The user's choices at the last submission, as the settings keep them.
struct ProductFormSettings {
    std::string lastUsed;  // the item text as the browser sent it (form-encoded)
    bool exitOnSelection = false;
};

// The form over the package's entries, in directory order.
std::string ProductFormFor(const std::vector<ProductEntry>& entries, bool extractOption,
                           const ProductFormSettings& settings);
