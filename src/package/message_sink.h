// How the package code tells the user that something failed: through a
// function its caller hands in, so that the package code knows nothing of the
// windows that show it.
#pragma once

#include <functional>
#include <string>

// Shows text as a stop message (modal, captioned with the application name).
using StopMessage = std::function<void(const std::string& text)>;

// format with its one "%s" replaced by argument.
inline std::string FormattedText(const std::string& format, const std::string& argument)
{
    std::string text = format;
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}
