// What the save dialog does with the names and patterns the program gives,
// as the Windows dialog does. Plain text in, plain text out.
#pragma once

#include <string>
#include <vector>

// The chosen path, with the default extension added when the file name (the
// part after the last '/') has none. The extension may come with its dot or
// without ("pdf" or ".pdf"); the dot is never doubled. An empty extension
// adds nothing.
std::string WithDefaultExtension(const std::string& path, const std::string& defaultExtension);

// The patterns of one filter entry: Windows separates several with ';'
// ("*.htm;*.html"). Empty pieces are dropped.
std::vector<std::string> FilterPatterns(const std::string& pattern);
