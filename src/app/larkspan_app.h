// The one application object.
#pragma once

#include <string>
#include <vector>

#include "framework/afx.h"
#include "package/directory.h"

// The registry key word under which every title keeps its settings.
inline constexpr char kRegistryKeyWord[] = "Fernhollow";
// The section of the settings this program reads and writes.
inline constexpr char kSettingsSection[] = "LU";

class CLarkspanApp : public CWinApp {
public:
    CLarkspanApp();

    // Start-up: branding, window, terms, work folder, package, cleanup
    // thread, first page. False when the program cannot go on.
    bool InitInstance() override;
    // The exit processing; returns the process's exit code.
    int ExitInstance() override;

    // Asks the user to accept the terms of use; returns only on Yes.
    void ConfirmTerms();
    // Loads the package's pages and pictures into the work folder and writes
    // the composed index page there; false after a message.
    bool LoadPackage();
    // The product form that takes the place of the REPLACEPRODUCTS tag.
    std::string BuildProductForm();
    // Writes the product the item text names: into the work folder
    // (activation) or, after asking, to a file the user picks (extraction).
    // Returns the written file's full path, or empty after whatever message
    // applies (none when the user declined or cancelled).
    std::string ExtractProduct(const std::string& itemText, bool extractionMode);

    // Set once the cleanup thread runs; only tested for being set.
    bool cleanupThreadStarted = false;
    // Full path of the composed index page in the work folder; empty until
    // LoadPackage finds an index page.
    std::string indexPagePath;
};

// The application object, program-wide.
CLarkspanApp& TheApp();

// The entries of the embedded directory block, in directory order (the
// count as stored: the caller validates it against the slots).
std::vector<ProductEntry> PackageEntries();
