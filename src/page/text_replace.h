// Replacing tags in page text. Every replacement is one left-to-right pass
// that builds a new text, so the cost stays linear in the page size however
// many tags the page holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text to put in at a position of the original text, during a pass.
struct Insertion {
    std::size_t at;  // in front of this byte; never inside an occurrence of the tag
    std::string_view text;
};

// Writes text into out with every non-overlapping occurrence of tag (exact
// bytes, left to right) replaced by value, and the insertion (if any) put in;
// inserted text is not scanned again. out is emptied first and its storage
// reused, so passes over a large page can take turns with two buffers.
// found is the number of occurrences replaced. False, with out empty, when
// the result would be longer than maxSize (the size is worked out before
// anything is copied, in arithmetic that cannot wrap). Allocation failures
// are the caller's to catch.
bool ReplaceEveryInto(std::string_view text, std::string_view tag, std::string_view value, std::string& out,
                      std::size_t maxSize, std::size_t& found, std::optional<Insertion> insertion = std::nullopt);

