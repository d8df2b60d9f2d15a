// How a setting stored as text reads as an integer. The Linux store keeps
// numbers as text, and so does the unit tests' fake; both read them by this
// one rule so that they cannot drift apart.
#pragma once

#include <string>

// A decimal number, blanks around it allowed, from INT_MIN to UINT_MAX. A
// number above INT_MAX gives the negative int that a registry DWORD with the
// same bits gives when read as an int (4294967295 gives -1). False for any
// other text, which then reads as a missing value.
bool ProfileIntFromText(const std::string& text, int& value);
