// The '#!' line of a script, read as the kernel reads it, for starting the
// script through its interpreter where the kernel will not start it.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <string>

#include "platform/posix/shebang_line.h"

TEST(ShebangLine, ReadsTheInterpreterAndOneArgument)
{
    struct Case {
        const char* what;
        std::string head;
        bool parsed;
        const char* interpreter;
        const char* argument;  // null: none
    };
    const std::string longPath = "/" + std::string(kShebangLineMax, 'p');
    const std::string longArgument = "#!/bin/sh " + std::string(kShebangLineMax, 'a') + "\n";
    const Case cases[] = {
        {"plain", "#!/bin/sh\necho\n", true, "/bin/sh", nullptr},
        {"blanks before the path", "#! \t/bin/sh\n", true, "/bin/sh", nullptr},
        {"one argument", "#!/usr/bin/env python3\n", true, "/usr/bin/env", "python3"},
        {"the rest of the line is one argument", "#!/usr/bin/env -S sh -e  \t\nrest", true, "/usr/bin/env",
         "-S sh -e"},
        {"no newline at the end of the file", "#!/bin/sh -x", true, "/bin/sh", "-x"},
        {"trailing blanks only", "#!/bin/sh   \n", true, "/bin/sh", nullptr},
        {"a carriage return belongs to the path, as for the kernel", "#!/bin/sh\r\n", true, "/bin/sh\r", nullptr},
        {"NUL ends the path", std::string("#!/bin/sh\0 -x\n", 14), true, "/bin/sh", nullptr},
        {"NUL ends the argument", std::string("#!/bin/sh -x\0y\n", 15), true, "/bin/sh", "-x"},
        {"argument cut at the kernel's limit", longArgument, true, "/bin/sh",
         nullptr /* checked below */},
        {"no interpreter", "#!\n/bin/sh\n", false, "", nullptr},
        {"blanks only", "#!   \n", false, "", nullptr},
        {"path longer than the kernel reads", "#!" + longPath + "\n", false, "", nullptr},
        {"not a script", "echo hi\n", false, "", nullptr},
        {"one byte", "#", false, "", nullptr},
        {"empty", "", false, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShebangLine line;
        ASSERT_EQ(ParseShebangLine(c.head.data(), c.head.size(), line), c.parsed);
        if (!c.parsed) continue;
        EXPECT_EQ(line.interpreter, c.interpreter);
        if (c.head == longArgument) {
            EXPECT_EQ(line.argument, std::string(kShebangLineMax - 10, 'a'));
        } else {
            EXPECT_EQ(line.hasArgument, c.argument != nullptr);
            EXPECT_EQ(line.argument, c.argument ? c.argument : "");
        }
    }
}

#endif  // _WIN32
