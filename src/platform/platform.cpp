#include "platform/platform.h"

#include <cstdlib>

namespace {
Platform* installed = nullptr;
}

Platform& Sys()
{
    if (!installed) installed = &NativePlatform();
    return *installed;
}

void InstallPlatform(Platform* platform)
{
    installed = platform;
}
