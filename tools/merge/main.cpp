/*
 * Runs RunMergeTool on the arguments after the program name and returns its exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "merge/cli.h"
#include "merge/own_path.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    return RunMergeTool(args, OwnExecutablePath(), std::cout, std::cerr);
}
