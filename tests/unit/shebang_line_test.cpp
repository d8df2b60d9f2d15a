// The '#!' line of a script, read as the kernel reads it, for starting the
// script through its interpreter where the kernel will not start it.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/shebang_line.h"

// Checks ParseShebangLine against a table of script heads, each giving the expected success and,
// when parsing succeeds, the expected interpreter path and single argument.
TEST(ShebangLine, ReadsTheInterpreterAndOneArgument)
{
    struct Case {
        const char* what;
        // A std::string rather than a C string, so heads built with an explicit length (14 and 15
        // bytes) keep their embedded NUL and the bytes after it.
        std::string head;
        bool parsed;
        const char* interpreter;
        std::string argument;  // empty: none
    };
    // With "#!" in front this line is kShebangLineMax + 3 bytes, so the path cannot fit in the
    // bytes the parser is expected to read. In the cut-argument case, "#!/bin/sh " uses 10 of
    // those bytes, leaving kShebangLineMax - 10 for the argument.
    const std::string longPath = "/" + std::string(kShebangLineMax, 'p');
    const Case cases[] = {
        {"plain", "#!/bin/sh\necho\n", true, "/bin/sh", ""},
        {"blanks before the path", "#! \t/bin/sh\n", true, "/bin/sh", ""},
        {"one argument", "#!/usr/bin/env python3\n", true, "/usr/bin/env", "python3"},
        {"the rest of the line is one argument", "#!/usr/bin/env -S sh -e  \t\nrest", true, "/usr/bin/env",
         "-S sh -e"},
        {"no newline at the end of the file", "#!/bin/sh -x", true, "/bin/sh", "-x"},
        {"trailing blanks only", "#!/bin/sh   \n", true, "/bin/sh", ""},
        {"a carriage return belongs to the path, as for the kernel", "#!/bin/sh\r\n", true, "/bin/sh\r", ""},
        {"NUL ends the path", std::string("#!/bin/sh\0 -x\n", 14), true, "/bin/sh", ""},
        {"NUL ends the argument", std::string("#!/bin/sh -x\0y\n", 15), true, "/bin/sh", "-x"},
        {"argument cut at the kernel's limit", "#!/bin/sh " + std::string(kShebangLineMax, 'a') + "\n", true,
         "/bin/sh", std::string(kShebangLineMax - 10, 'a')},
        {"no interpreter", "#!\n/bin/sh\n", false, "", ""},
        {"blanks only", "#!   \n", false, "", ""},
        {"path longer than the kernel reads", "#!" + longPath + "\n", false, "", ""},
        {"not a script", "echo hi\n", false, "", ""},
        {"one byte", "#", false, "", ""},
        {"empty", "", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShebangLine line;
        // The size is passed explicitly so embedded NULs reach the parser. A failing ASSERT
        // returns from the test, skipping the remaining cases.
        ASSERT_EQ(ParseShebangLine(c.head.data(), c.head.size(), line), c.parsed);
        if (!c.parsed) continue;
        EXPECT_EQ(line.interpreter, c.interpreter);
        EXPECT_EQ(line.argument, c.argument);
    }
}

#endif  // _WIN32
