// What the Linux backend hands WebKit for an address, and its 8-bit texts.
#ifndef _WIN32

#include <gtest/gtest.h>

#include "framework/gtk/navigation_uri.h"
#include "platform/posix/utf8_text.h"

namespace {

TEST(GtkNavigationUri, LocalPathsBecomeEscapedFileUris)
{
    const struct {
        const char* address;
        const char* uri;
    } cases[] = {
        {"/tmp/Package1700000000/index.html", "file:///tmp/Package1700000000/index.html"},
        {"/tmp/My Book/index.html", "file:///tmp/My%20Book/index.html"},
        // Characters that would end the path in a URI stay part of it.
        {"/tmp/a#b/c?d.html", "file:///tmp/a%23b/c%3Fd.html"},
        {"/tmp/100%/x.html", "file:///tmp/100%25/x.html"},
        // A name that is not UTF-8 is the file system's bytes, escaped as they are.
        {"/tmp/caf\xe9/index.html", "file:///tmp/caf%E9/index.html"},
        {"/tmp/caf\xc3\xa9/index.html", "file:///tmp/caf%C3%A9/index.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(NavigationUri(c.address), c.uri) << c.address;
}

TEST(GtkNavigationUri, OtherAddressesAreUsedAsTheyAre)
{
    for (const char* address : {"https://quillmark.example/books?id=1#top", "file:///tmp/x.html", "about:blank",
                                "help.html", ""}) {
        EXPECT_EQ(NavigationUri(address), address);
    }
}

TEST(GtkUtf8Text, Latin1TextIsConvertedAndUtf8Kept)
{
    EXPECT_EQ(ToUtf8("Harbour Lights"), "Harbour Lights");
    EXPECT_EQ(ToUtf8("Caf\xc3\xa9"), "Caf\xc3\xa9");
    EXPECT_EQ(ToUtf8("Caf\xe9"), "Caf\xc3\xa9");
    // Every byte survives, a NUL inside the text included.
    EXPECT_EQ(ToUtf8(std::string("a\0\xff", 3)), std::string("a\0\xc3\xbf", 4));
    EXPECT_EQ(ToUtf8(""), "");
}

}  // namespace

#endif  // _WIN32
