// Reading the product form's fields out of a submitted address. The browser
// sends them form-encoded; they are taken exactly as they stand.
#pragma once

#include <string>

// The address up to, not including, its last '?'; all of it when it has none.
std::string AddressWithoutQuery(const std::string& address);

// The value of field in the text after the address's last '?' (all of the
// address when it has none): what follows the first "field=" found anywhere
// in it (a plain search, so "xitem=" holds "item="), up to the next '&' or
// the end. Empty when there is no "field=". Nothing is decoded.
std::string QueryFieldOf(const std::string& address, const std::string& field);
