// Path operations on texts, searching from the right with the platform's
// separator, and the classes of a stored entry name.
#pragma once

#include <string>

std::string FolderOf(const std::string& path);     // up to and including the last separator
std::string FileNameOf(const std::string& path);   // after the last separator
std::string BaseNameOf(const std::string& path);   // file name cut before its last dot
std::string ExtensionOf(const std::string& path);  // from the last dot, lower-cased

enum class EntryClass {
    IndexPage,
    HelpPage,
    Picture,
    Product,
};

// Exactly "index.html" or "index.htm", letter case included.
bool IsIndexPageName(const std::string& name);
// "help.html" or "help.htm" in any letter case (and not an index page).
bool IsHelpPageName(const std::string& name);
// The extension is .jpg or .gif in any letter case.
bool IsPictureName(const std::string& name);
// The extension is .html or .htm in any letter case.
bool IsPageName(const std::string& name);

EntryClass ClassifyEntry(const std::string& name);
// The name a product is listed and chosen by: its base name.
std::string ProductNameOf(const std::string& name);
