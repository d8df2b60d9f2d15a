// Where the running builder lies. Asked of the system directly: the builder
// links no platform library.
#pragma once

#include <string>

// The builder's own full path; empty when the system cannot say.
std::string OwnExecutablePath();
