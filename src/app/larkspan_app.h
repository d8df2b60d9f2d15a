// The one application object.
#pragma once

#include <string>

class CLarkspanApp {
public:
    // Loads the package's pages and pictures into the work folder and writes
    // the composed index page there; false after a message.
    bool LoadPackage();
    // The product form that takes the place of the REPLACEPRODUCTS tag.
    std::string BuildProductForm();
    // The exit processing; returns the process's exit code.
    int ExitInstance();

    // Set once the cleanup thread runs; only tested for being set.
    bool cleanupThreadStarted = false;
    // Full path of the composed index page in the work folder; empty until
    // LoadPackage finds an index page.
    std::string indexPagePath;
};

// The application object, program-wide.
CLarkspanApp& TheApp();
