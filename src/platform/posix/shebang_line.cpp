#include "platform/posix/shebang_line.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

bool ParseShebangLine(const char* head, std::size_t size, ShebangLine& line)
{
    line = ShebangLine{};
    if (size < 2 || head[0] != '#' || head[1] != '!') return false;
    const std::size_t limit = size < kShebangLineMax ? size : kShebangLineMax;
    std::size_t end = 2;
    while (end < limit && head[end] != '\n') ++end;
    const bool cutShort = end == kShebangLineMax && size > kShebangLineMax;

    std::size_t at = 2;
    while (at < end && IsBlank(head[at])) ++at;
    std::size_t stop = at;
    while (stop < end && !IsBlank(head[stop]) && head[stop] != '\0') ++stop;
    // A path that runs into the limit may itself be cut short.
    if (stop == at || (cutShort && stop == end)) return false;
    line.interpreter.assign(head + at, stop - at);
    if (stop == end || head[stop] == '\0') return true;

    // The rest of the line, blanks trimmed at both ends, is one argument even
    // when it holds blanks of its own; like any C string it ends at a NUL.
    at = stop;
    while (at < end && IsBlank(head[at])) ++at;
    std::size_t last = at;
    while (last < end && head[last] != '\0') ++last;
    while (last > at && IsBlank(head[last - 1])) --last;
    line.argument.assign(head + at, last - at);
    return true;
}
