// The program's texts are 8-bit; GTK wants UTF-8.
#pragma once

#include <string>

// UTF-8 text unchanged; anything else read as Latin-1, so that no byte is lost.
std::string ToUtf8(const std::string& text);
