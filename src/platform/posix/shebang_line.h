// The first line of a '#!' script, read as the kernel reads it: the
// interpreter's path, then at most one argument (the rest of the line).
#pragma once

#include <cstddef>
#include <string>

// The most the kernel reads of the line; a longer interpreter path is refused.
inline constexpr std::size_t kShebangLineMax = 256;

struct ShebangLine {
    std::string interpreter;
    std::string argument;  // empty: none
};

// head: the file's first bytes. False when they do not start with "#!", name
// no interpreter, or the line does not end within kShebangLineMax bytes and
// the file goes on.
bool ParseShebangLine(const char* head, std::size_t size, ShebangLine& line);
