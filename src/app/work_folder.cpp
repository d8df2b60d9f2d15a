#include "app/work_folder.h"

std::string workFolderPath;
