// The Linux save dialog's default extension and filter patterns.
#ifndef _WIN32

#include <gtest/gtest.h>

#include "framework/gtk/save_file_name.h"

namespace {

// The cases show that the default extension is added only when the last path component has no dot
// at all. A trailing dot, or a leading dot as in ".profile", counts as the user's own extension,
// while a dot in a folder name does not. An extension that is empty or only a dot adds nothing,
// and the dot is supplied when the extension lacks one.
TEST(GtkSaveFileName, DefaultExtensionOnlyForANameWithoutOne)
{
    const struct {
        const char* path;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"/home/ann/Manual", ".pdf", "/home/ann/Manual.pdf"},
        {"/home/ann/Manual", "pdf", "/home/ann/Manual.pdf"},  // given without its dot
        {"/home/ann/Manual.pdf", ".pdf", "/home/ann/Manual.pdf"},
        {"/home/ann/Manual.txt", ".pdf", "/home/ann/Manual.txt"},  // the user's own extension wins
        {"/home/ann/Manual.", ".pdf", "/home/ann/Manual."},
        {"/home/ann/.profile", ".pdf", "/home/ann/.profile"},
        {"/home/ann.b/Manual", ".pdf", "/home/ann.b/Manual.pdf"},  // a dot in a folder is no extension
        {"/home/ann/Manual", "", "/home/ann/Manual"},
        {"/home/ann/Manual", ".", "/home/ann/Manual"},
        {"/home/ann/My Manual \xe9", ".pdf", "/home/ann/My Manual \xe9.pdf"},  // bytes kept
        {"Manual", ".pdf", "Manual.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WithDefaultExtension(c.path, c.extension), c.expected) << c.path << " + " << c.extension;
    }
}

// Empty pieces from doubled or trailing semicolons are dropped, so an empty filter yields no
// patterns at all.
TEST(GtkSaveFileName, FilterPatternsSplitAtSemicolons)
{
    using Patterns = std::vector<std::string>;
    EXPECT_EQ(FilterPatterns("*.pdf"), (Patterns{"*.pdf"}));
    EXPECT_EQ(FilterPatterns("*.htm;*.html"), (Patterns{"*.htm", "*.html"}));
    EXPECT_EQ(FilterPatterns("*.htm;;*.html;"), (Patterns{"*.htm", "*.html"}));
    EXPECT_EQ(FilterPatterns("*.*"), (Patterns{"*.*"}));
    EXPECT_EQ(FilterPatterns(""), Patterns{});
}

}  // namespace

#endif
