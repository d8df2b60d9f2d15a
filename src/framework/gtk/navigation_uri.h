// What the browser control is given for an address handed to Navigate2.
#pragma once

#include <string>

// A local path (absolute, as the program's own pages are) becomes a file URI
// with every byte that needs it escaped; any other address is used as it is.
std::string NavigationUri(const std::string& address);
