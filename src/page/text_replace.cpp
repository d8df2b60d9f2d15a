#include "page/text_replace.h"

#include <vector>

std::size_t ReplaceEveryInto(std::string_view text, std::string_view tag, std::string_view value, std::string& out,
                             std::optional<Insertion> insertion)
{
    // Where the tags are, first: the result then gets its exact size at once
    // instead of growing (and being copied) along the way.
    std::vector<std::size_t> found;
    if (!tag.empty()) {
        for (std::size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + tag.size())) {
            found.push_back(at);
        }
    }
    const std::size_t inserted = insertion ? insertion->text.size() : 0;
    out.clear();
    out.reserve(text.size() - found.size() * tag.size() + found.size() * value.size() + inserted);

    // Text between tags, with the insertion where it falls.
    auto appendUntouched = [&](std::size_t from, std::size_t to) {
        if (insertion && insertion->at >= from && insertion->at <= to) {
            out.append(text, from, insertion->at - from);
            out.append(insertion->text);
            out.append(text, insertion->at, to - insertion->at);
            insertion.reset();
        } else {
            out.append(text, from, to - from);
        }
    };
    std::size_t from = 0;
    for (const std::size_t at : found) {
        appendUntouched(from, at);
        out.append(value);
        from = at + tag.size();
    }
    appendUntouched(from, text.size());
    return found.size();
}

std::string ReplaceEvery(std::string_view text, std::string_view tag, std::string_view value, std::size_t* count)
{
    std::string result;
    const std::size_t n = ReplaceEveryInto(text, tag, value, result);
    if (count) *count = n;
    return result;
}
