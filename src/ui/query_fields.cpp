/*
 * Cuts a submitted address at its last '?' and reads raw field values.
 */
#include "ui/query_fields.h"

std::string AddressWithoutQuery(const std::string& address)
{
    const auto mark = address.rfind('?');
    return mark == std::string::npos ? address : address.substr(0, mark);
}

std::string QueryFieldOf(const std::string& address, const std::string& field)
{
    const auto mark = address.rfind('?');
    const std::string query = mark == std::string::npos ? address : address.substr(mark + 1);
    const auto at = query.find(field + "=");
    if (at == std::string::npos) return {};
    // For field "item" found at offset 0 of "item=7&x=1", the value starts at 5, just past "=",
    // and ends at the '&' at 6, giving "7".
    const auto from = at + field.size() + 1;
    const auto to = query.find('&', from);
    return query.substr(from, to == std::string::npos ? std::string::npos : to - from);
}
