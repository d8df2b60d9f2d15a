// Writing one product out of the program file: into the work folder to be
// opened (activation), or, after the user has agreed, to a file the user
// picks (extraction).
#pragma once

#include <string>
#include <vector>

#include "package/directory.h"
#include "package/message_sink.h"

// What extraction takes from the program around it.
struct ProductExtraction {
    // The work folder, ending in a separator; empty when there is none.
    std::string workFolder;
    // The package's entries in directory order, the count as stored.
    std::vector<ProductEntry> entries;
    StopMessage stop;
};

// Writes the product the item text names. Returns the written file's full
// path, or empty after whatever message applies (none when the user declined
// or cancelled).
std::string ExtractPackageProduct(const std::string& itemText, bool extractionMode, const ProductExtraction& from);
