// Form encoding as a browser applies it to a submitted field.
#pragma once

#include <string>
#include <string_view>

// Undoes form encoding: "+" becomes a space and "%XY" (two hex digits, either
// case) the byte 0xXY. A "%" not followed by two hex digits stays as it is, so
// any text decodes without failing.
std::string DecodeFormText(std::string_view text);
