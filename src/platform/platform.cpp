#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace {
Platform* installed = nullptr;
}

Platform& Sys()
{
    if (!installed) {
        // A programming error, not a user's: no message box can be shown
        // without a platform, so say it where a developer looks.
        std::fputs("larkspan: no platform installed (InstallPlatform was not called)\n", stderr);
        std::abort();
    }
    return *installed;
}

void InstallPlatform(Platform* platform)
{
    installed = platform;
}

std::string SystemCharLower(const std::string& text)
{
    return Sys().CharLower(text);
}
