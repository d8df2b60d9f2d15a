/*
 * Parses a trimmed decimal string into an int, accepting INT_MIN through UINT_MAX and keeping a
 * larger number's 32-bit pattern.
 */
#include "platform/profile_int.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

bool ProfileIntFromText(const std::string& text, int& value)
{
    // Blanks as GLib's own key-file reader allows them.
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    if (first == std::string::npos) return false;
    const std::string digits = text.substr(first, last - first + 1);
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(digits.c_str(), &end, 10);
    // Trailing characters fail the text, as in "12x", or inner blanks as in "1 2".
    if (end != digits.c_str() + digits.size() || errno == ERANGE ||
        number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }
    // Through uint32_t, 4294967295 becomes -1 while -5 stays -5.
    value = static_cast<int>(static_cast<std::uint32_t>(number));
    return true;
}
