// Opening an activated product: the shell starts it with the action its type
// is registered for, the cleanup learns of the started process, and the
// program closes when the user asked for that.
#pragma once

#include <string>

// path: the product's copy in the work folder. exitAfterLaunch: the exit box
// was ticked. A failure is explained by the file's type; the program stays.
void LaunchProduct(const std::string& path, bool exitAfterLaunch);
