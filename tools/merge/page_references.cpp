/*
 * Scans an HTML or CSS page's text for the references it makes and turns each one into the
 * relative file name it would load. PageReferences walks the page byte by byte and takes the value
 * after each src= or href= and inside each url(. ValueAt cuts each value at its closing quote or
 * its end character. LocalFileOf then trims the value, drops the query and fragment, and rejects
 * rooted paths, schemes and branding tags; only after those checks does it decode escapes. The
 * character helpers work on ASCII only and ignore the locale.
 */
#include "merge/page_references.h"

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// name (lower case) at page[at], in any letter case.
bool NamesAt(std::string_view page, std::size_t at, std::string_view name)
{
    if (page.size() - at < name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (Lower(page[at + i]) != name[i]) return false;
    }
    return true;
}

std::size_t SkipSpaces(std::string_view page, std::size_t at)
{
    while (at < page.size() && IsSpace(page[at])) ++at;
    return at;
}

// An attribute value at page[at]: quoted, or up to a space or the tag's end.
std::string ValueAt(std::string_view page, std::size_t at, const char* unquotedEnds)
{
    // A value position at or past the page's end, such as "src=" as the page's last bytes, yields
    // an empty string.
    if (at >= page.size()) return {};
    const char quote = page[at];
    if (quote == '"' || quote == '\'') {
        const std::size_t end = page.find(quote, at + 1);
        // A quote that is never closed makes the rest of the page the value.
        return std::string(page.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1));
    }
    const std::size_t end = page.find_first_of(unquotedEnds, at);
    return std::string(page.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string Unescaped(const std::string& text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a percent sign followed by two hex digits is decoded: "a%20b" becomes "a b", while
        // "100%" and "%zz" stay as written.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            plain += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (text.compare(i, 5, "&amp;") == 0) {
            plain += '&';
            // Skips the rest of "&amp;", so "a&amp;b" becomes "a&b"; other entities are kept as
            // they are.
            i += 4;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

}  // namespace

std::vector<std::string> PageReferences(std::string_view page)
{
    static constexpr const char* kAttributeEnds = " \t\n\r\f>";
    std::vector<std::string> references;
    for (std::size_t at = 0; at < page.size(); ++at) {
        // In lower case only: a script's "new URL(" is no file of the page.
        if (page.compare(at, 4, "url(") == 0) {
            // Spaces may follow the parenthesis. An unquoted value runs to the first ")" and loses
            // its trailing spaces, so "url( a.png )" gives "a.png".
            std::size_t value = SkipSpaces(page, at + 4);
            std::string text = ValueAt(page, value, ")");
            while (!text.empty() && IsSpace(text.back())) text.pop_back();
            references.push_back(text);
            // Moving on by one byte means the url's own text is scanned again for attribute names.
            continue;
        }
        const char c = Lower(page[at]);
        if (c != 's' && c != 'h') continue;
        // The name must follow a space or slash: "<img src=" and "<a/href=" count, "data-src="
        // does not, and neither does a name at the page's very first byte.
        if (at == 0 || !(IsSpace(page[at - 1]) || page[at - 1] == '/')) continue;
        std::size_t after = 0;
        if (NamesAt(page, at, "src")) {
            after = at + 3;
        } else if (NamesAt(page, at, "href")) {
            after = at + 4;
        } else {
            continue;
        }
        after = SkipSpaces(page, after);
        // A name without an equals sign, such as prose that merely contains " src", is no
        // attribute.
        if (after >= page.size() || page[after] != '=') continue;
        references.push_back(ValueAt(page, SkipSpaces(page, after + 1), kAttributeEnds));
    }
    return references;
}

std::optional<std::string> LocalFileOf(const std::string& reference)
{
    std::string path = reference;
    while (!path.empty() && IsSpace(path.front())) path.erase(0, 1);
    while (!path.empty() && IsSpace(path.back())) path.pop_back();
    // "img/a.png?v=2#top" becomes "img/a.png"; a bare "#top" becomes empty and is rejected on the
    // next line.
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path[0] == '/' || path[0] == '\\') return std::nullopt;
    if (path.find("ZEL_REPLACE_") != std::string::npos || path.find("REPLACEPRODUCTS") != std::string::npos) {
        return std::nullopt;
    }
    // A scheme: a letter, then letters, digits, + - or ., then a colon.
    if (IsAlpha(path[0])) {
        const std::size_t colon = path.find(':');
        const std::size_t other = path.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");
        // The colon must be the first character outside the scheme set: "mailto:x" and "C:/x" are
        // rejected, "a b:c" and "x/y:z" are not.
        if (colon != std::string::npos && colon == other) return std::nullopt;
    }
    // Decoding comes after the checks, so "%2Fx" passes as a relative name and then reads "/x".
    path = Unescaped(path);
    while (path.starts_with("./")) path.erase(0, 2);
    if (path.empty()) return std::nullopt;
    return path;
}
