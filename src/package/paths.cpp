#include "package/paths.h"

#include "platform/platform.h"

std::string FolderOf(const std::string& path)
{
    const auto at = path.rfind(kPathSeparator);
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string FileNameOf(const std::string& path)
{
    const auto at = path.rfind(kPathSeparator);
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string BaseNameOf(const std::string& path)
{
    std::string name = FileNameOf(path);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

std::string ExtensionOf(const std::string& path)
{
    const auto dot = path.rfind('.');
    return Sys().CharLower(dot == std::string::npos ? path : path.substr(dot));
}

bool IsIndexPageName(const std::string& name)
{
    return name == "index.html" || name == "index.htm";
}

bool IsHelpPageName(const std::string& name)
{
    if (IsIndexPageName(name)) return false;
    const std::string lower = Sys().CharLower(name);
    return lower == "help.html" || lower == "help.htm";
}

bool IsPictureName(const std::string& name)
{
    const std::string ext = ExtensionOf(name);
    return ext == ".jpg" || ext == ".gif";
}

bool IsPageName(const std::string& name)
{
    const std::string ext = ExtensionOf(name);
    return ext == ".html" || ext == ".htm";
}

EntryClass ClassifyEntry(const std::string& name)
{
    if (IsIndexPageName(name)) return EntryClass::IndexPage;
    if (IsHelpPageName(name)) return EntryClass::HelpPage;
    if (IsPictureName(name)) return EntryClass::Picture;
    return EntryClass::Product;
}

std::string ProductNameOf(const std::string& name)
{
    return BaseNameOf(name);
}
