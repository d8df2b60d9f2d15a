// Loading the package at start-up: the pages and pictures go from the program
// file into the work folder, and the index page goes there composed.
#pragma once

#include <functional>
#include <string>

#include "package/branding.h"
#include "package/message_sink.h"

// What loading takes from the program around it.
struct PackageLoad {
    // The work folder, ending in a separator; empty when there is none.
    std::string workFolder;
    // The product form that takes the place of the REPLACEPRODUCTS tag; asked
    // for once per index page, so a package without one reads no settings.
    std::function<std::string()> productForm;
    const BrandingValues* branding = nullptr;
    StopMessage stop;
};

// Loads the package the embedded directory describes. indexPagePath becomes
// the composed index page of the highest slot (left as it was when there is
// none). False after a message.
bool LoadPackageFiles(const PackageLoad& load, std::string& indexPagePath);
