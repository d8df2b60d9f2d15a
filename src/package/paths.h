// Path operations on texts, searching from the right with the platform's
// separator, and the classes of a stored entry name.
//
// The rules that lower-case take the lower-casing as their last argument. The
// program leaves it at the platform's, in the system code page; the package
// builder passes AsciiLower, since it cannot know the code page of the machine
// its package will run on, and calls no platform at all.
#pragma once

#include <string>

#include "platform/module_path.h"
#include "platform/platform.h"

using LowerCase = std::string (*)(const std::string&);

// A to Z only; every other byte stays as it is.
std::string AsciiLower(const std::string& text);

std::string BaseNameOf(const std::string& path);   // file name cut before its last dot
// From the last dot, lower-cased (all of the path when it has no dot).
std::string ExtensionOf(const std::string& path, LowerCase lower = SystemCharLower);

enum class EntryClass {
    IndexPage,
    HelpPage,
    Picture,
    Product,
};

// Exactly "index.html" or "index.htm", letter case included.
bool IsIndexPageName(const std::string& name);
// "help.html" or "help.htm" in any letter case (and not an index page).
bool IsHelpPageName(const std::string& name, LowerCase lower = SystemCharLower);
// The extension is .jpg or .gif in any letter case.
bool IsPictureName(const std::string& name, LowerCase lower = SystemCharLower);
// The extension is .html or .htm in any letter case.
bool IsPageName(const std::string& name, LowerCase lower = SystemCharLower);

EntryClass ClassifyEntry(const std::string& name, LowerCase lower = SystemCharLower);
// The name a product is listed and chosen by: its base name.
std::string ProductNameOf(const std::string& name);
