/*
 * Pure string helpers for the save dialog: one adds a default extension to the chosen path, the
 * other splits one filter entry into its patterns.
 */
#include "framework/gtk/save_file_name.h"

std::string WithDefaultExtension(const std::string& path, const std::string& defaultExtension)
{
    const auto slash = path.rfind('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Any dot in the file name counts as an extension, even a leading one: "a/.profile" is kept
    // unchanged, while "a.b/report" gets the extension.
    if (path.find('.', nameStart) != std::string::npos) return path;
    const auto extensionStart = defaultExtension.find_first_not_of('.');
    if (extensionStart == std::string::npos) return path;
    return path + "." + defaultExtension.substr(extensionStart);
}

std::vector<std::string> FilterPatterns(const std::string& pattern)
{
    std::vector<std::string> patterns;
    std::string::size_type start = 0;
    // The <= lets the piece after the last ';' be read; "a;;b;" yields "a" and "b".
    while (start <= pattern.size()) {
        auto end = pattern.find(';', start);
        if (end == std::string::npos) end = pattern.size();
        if (end > start) patterns.push_back(pattern.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}
