#include "page/text_replace.h"

#include <vector>

namespace {

// The length of the result, or false when it would pass maxSize. Each step
// stays below maxSize before the next one, so nothing wraps on 32 bits either.
bool ResultSize(std::size_t textSize, std::size_t tags, std::size_t tagSize, std::size_t valueSize,
                std::size_t inserted, std::size_t maxSize, std::size_t& size)
{
    size = textSize - tags * tagSize;  // the tags lie inside the text
    if (size > maxSize) return false;
    if (valueSize != 0 && tags > (maxSize - size) / valueSize) return false;
    size += tags * valueSize;
    if (inserted > maxSize - size) return false;
    size += inserted;
    return true;
}

}  // namespace

bool ReplaceEveryInto(std::string_view text, std::string_view tag, std::string_view value, std::string& out,
                      std::size_t maxSize, std::size_t& count, std::optional<Insertion> insertion)
{
    // Where the tags are, first: the result then gets its exact size at once
    // instead of growing (and being copied) along the way.
    std::vector<std::size_t> found;
    if (!tag.empty()) {
        for (std::size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + tag.size())) {
            found.push_back(at);
        }
    }
    count = found.size();
    out.clear();
    std::size_t size = 0;
    if (!ResultSize(text.size(), found.size(), tag.size(), value.size(), insertion ? insertion->text.size() : 0,
                    maxSize, size)) {
        return false;
    }
    out.reserve(size);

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
    return true;
}
