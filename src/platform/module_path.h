// Path operations the backends need to find the program's own file: searching
// from the right with this platform's separator, and the Windows rules on
// Windows-style module paths (backslash separators).
#pragma once

#include <string>

#include "platform/platform.h"

// Up to and including the last separator; empty when there is none.
inline std::string FolderOf(const std::string& path)
{
    const auto at = path.rfind(kPathSeparator);
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// After the last separator.
inline std::string FileNameOf(const std::string& path)
{
    const auto at = path.rfind(kPathSeparator);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The module's path with its extension replaced by ".HLP".
inline std::string HelpFilePathOf(const std::string& modulePath)
{
    const auto dot = modulePath.rfind('.');
    return (dot == std::string::npos ? modulePath : modulePath.substr(0, dot)) + ".HLP";
}

// C:\Apps\Viewer.EXE -> Viewer
inline std::string ModuleNameWithoutExtension(const std::string& modulePath)
{
    std::string rest = modulePath.substr(0, modulePath.rfind('.'));
    const auto sep = rest.find_last_of("\\/:");
    return sep == std::string::npos ? rest : rest.substr(sep + 1);
}
