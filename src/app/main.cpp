// The stub's entry point for now: it checks its branding and reports what its
// merged blocks hold, read at run time from its own image.
#include <cstdio>

#include "package/branding.h"
#include "package/directory.h"
#include "package/entry_class_name.h"
#include "platform/platform.h"

int main()
{
    ReadBranding();
    std::printf("title: %s\n", brandingValues.title.c_str());
    std::printf("publisher: %s\n", brandingValues.publisherName.c_str());
    std::printf("link: %s\n", brandingValues.publisherLink.c_str());
    const std::uint32_t count = EntryCount();
    for (std::uint32_t i = 0; i < count && i < 100; ++i) {
        const ProductEntry e = Entry(i);
        std::printf("entry: %s %u %s\n", e.name.c_str(), e.size, EntryClassName(ClassifyEntry(e.name)));
    }
    return 0;
}
