#include "framework/gtk/navigation_uri.h"

#include <glib.h>

std::string NavigationUri(const std::string& address)
{
    if (address.empty() || address.front() != '/') return address;
    // The path's bytes are the file system's, whatever the locale: a name
    // that is not UTF-8 is escaped byte for byte rather than refused.
    gchar* uri = g_filename_to_uri(address.c_str(), nullptr, nullptr);
    if (!uri) return address;
    std::string result = uri;
    g_free(uri);
    return result;
}
