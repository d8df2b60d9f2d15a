// The files a page asks the browser for: what a publisher's page refers to
// must lie beside it in the work folder, or the browser shows a gap.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The values of the page's src= and href= attributes and of CSS url(...), in
// page order, as written (quotes removed). The page is searched, not parsed:
// an attribute name (any letter case) counts where a space, a tab, a line
// break or a slash stands in front of it; url( counts in lower case.
std::vector<std::string> PageReferences(std::string_view page);

// The file a reference names relative to the page: query and fragment cut
// off, &amp; and %XX escapes decoded. Nothing when it names no file beside
// the page to check: a scheme (http:, mailto:, javascript:), a rooted path, a
// bare fragment, or a branding tag the stub fills in. A reference into a
// folder comes back with its folder part, which no package entry has.
std::optional<std::string> LocalFileOf(const std::string& reference);
