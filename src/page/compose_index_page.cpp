#include "page/compose_index_page.h"

#include <new>
#include <stdexcept>

#include "page/text_replace.h"

namespace {

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The first "<body" in any letter case: where a search in a lower-cased copy
// of the page would find it. The system's lower-casing only ever changes
// letters, '<' is never the trail byte of a double-byte character, and no
// ANSI code page lower-cases anything but B, O, D and Y to b, o, d and y; so a
// case-blind comparison of these five bytes finds the same place without
// copying a page that may be many megabytes long.
std::size_t FindBodyTag(std::string_view page)
{
    static constexpr std::string_view body = "<body";
    for (std::size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        if (page.size() - at < body.size()) break;
        std::size_t i = 1;
        while (i < body.size() && AsciiLower(page[at + i]) == body[i]) ++i;
        if (i == body.size()) return at;
    }
    return std::string_view::npos;
}

// Where the focus attribute goes: in front of the first ">" after the first
// "<body", or nowhere. A body tag with an onload of its own ends up with two:
// the page is searched, not parsed.
std::optional<Insertion> FocusOnLoad(std::string_view page)
{
    const std::size_t body = FindBodyTag(page);
    if (body == std::string_view::npos) return std::nullopt;
    const std::size_t close = page.find('>', body);
    if (close == std::string_view::npos) return std::nullopt;
    return Insertion{close, kFocusOnLoad};
}

}  // namespace

ComposeResult ComposeIndexPage(std::string_view page, const BrandingValues& branding, std::string_view productForm,
                               std::string& composed)
{
    // The passes rescan what earlier passes put in, so a hostile page (a link
    // made of product tags, repeated) can ask for far more than any memory:
    // every pass checks the size it is about to build first.
    try {
        // Each pass reads one buffer and writes the other, so a large page
        // costs two buffers however many passes there are. The focus attribute
        // goes in with the first pass: it holds no tag text and stands before
        // a ">", which no tag holds, so it cannot make or break a tag.
        std::string other;
        std::size_t found = 0;
        if (!ReplaceEveryInto(page, "ZEL_REPLACE_LINK", branding.publisherLink, composed, kMaxComposedPageSize, found,
                              FocusOnLoad(page)) ||
            // In this order: a value inserted by one pass is seen by the passes after it.
            !ReplaceEveryInto(composed, "ZEL_REPLACE_NAME", branding.publisherName, other, kMaxComposedPageSize, found) ||
            !ReplaceEveryInto(other, "ZEL_REPLACE_EBOOKNAME", branding.title, composed, kMaxComposedPageSize, found) ||
            !ReplaceEveryInto(composed, "REPLACEPRODUCTS", productForm, other, kMaxComposedPageSize, found)) {
            composed.clear();
            return ComposeResult::OutOfMemory;
        }
        if (found == 0) {
            composed.clear();
            return ComposeResult::NoProductTag;
        }
        composed.swap(other);
        return ComposeResult::Composed;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    composed.clear();
    return ComposeResult::OutOfMemory;
}
