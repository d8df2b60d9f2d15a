/*
 * Passes valid UTF-8 through untouched and otherwise converts the bytes from Latin-1 to UTF-8.
 */
#include "platform/posix/utf8_text.h"

#include <glib.h>

std::string ToUtf8(const std::string& text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gsize written = 0;
    gchar* converted = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "ISO-8859-1", nullptr,
                                 &written, nullptr);
    // On failure the original bytes come back as given.
    if (!converted) return text;
    std::string result(converted, written);
    g_free(converted);
    return result;
}
