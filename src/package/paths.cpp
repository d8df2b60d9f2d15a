/*
 * Turns stored entry names into base names, extensions and one of four classes, testing in a fixed
 * order so an exact index page is never taken for a help page and a name that passes no test
 * becomes a product. Each letter-case test lower-cases through the function it is given.
 */
#include "package/paths.h"

#include "platform/platform.h"

std::string BaseNameOf(const std::string& path)
{
    std::string name = FileNameOf(path);
    const auto dot = name.rfind('.');
    // Only the last dot counts: "a.b.jpg" gives "a.b", and a name without a dot stays whole.
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

std::string ExtensionOf(const std::string& path, LowerCase lower)
{
    const auto dot = path.rfind('.');
    return lower(dot == std::string::npos ? path : path.substr(dot));
}

bool IsIndexPageName(const std::string& name)
{
    return name == "index.html" || name == "index.htm";
}

bool IsHelpPageName(const std::string& name, LowerCase lower)
{
    if (IsIndexPageName(name)) return false;
    const std::string lowerName = lower(name);
    return lowerName == "help.html" || lowerName == "help.htm";
}

bool IsPictureName(const std::string& name, LowerCase lower)
{
    const std::string ext = ExtensionOf(name, lower);
    return ext == ".jpg" || ext == ".gif";
}

bool IsPageName(const std::string& name, LowerCase lower)
{
    const std::string ext = ExtensionOf(name, lower);
    return ext == ".html" || ext == ".htm";
}

EntryClass ClassifyEntry(const std::string& name, LowerCase lower)
{
    // Order decides: "HELP.HTM" is a help page and "Logo.GIF" a picture, while "index.html" is
    // caught here before the help test.
    if (IsIndexPageName(name)) return EntryClass::IndexPage;
    if (IsHelpPageName(name, lower)) return EntryClass::HelpPage;
    if (IsPictureName(name, lower)) return EntryClass::Picture;
    return EntryClass::Product;
}

std::string ProductNameOf(const std::string& name)
{
    return BaseNameOf(name);
}

std::string AsciiLower(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}
