// Arbitrary addresses and field names through the readers of a submitted
// address: the field's value is a piece of the query that holds no '&' and
// follows "field=", and the address without its query is the text before
// the last '?'.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "ui/query_fields.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Layout: field \0 address (the address may hold further zero bytes).
    std::string_view input = InputText(data, size);
    const std::string field = TakeField(input);
    const std::string address(input);

    const auto mark = address.rfind('?');
    const std::string query = mark == std::string::npos ? address : address.substr(mark + 1);

    const std::string base = AddressWithoutQuery(address);
    if (address.compare(0, base.size(), base) != 0) __builtin_trap();  // not a prefix
    if (mark == std::string::npos ? base.size() != address.size() : base.size() != mark) __builtin_trap();

    const std::string value = QueryFieldOf(address, field);
    if (value.find('&') != std::string::npos) __builtin_trap();
    if (value.find('?') != std::string::npos) __builtin_trap();
    if (query.find(value) == std::string::npos) __builtin_trap();  // not a piece of the query
    const auto at = query.find(field + "=");
    if (at == std::string::npos) {
        if (!value.empty()) __builtin_trap();  // a value where the query has no such field
    } else {
        // After the first "field=", up to an '&' or the end.
        const auto from = at + field.size() + 1;
        const auto end = from + value.size();
        if (query.compare(from, value.size(), value) != 0) __builtin_trap();
        if (end != query.size() && query[end] != '&') __builtin_trap();
    }
    return 0;
}
