// Forges a damaged package for the end-to-end tests: a good package (made by
// larkspan-merge) rewritten as a description says (see package_forge.h).
//
// Usage: larkspan_package_forger GOOD OUT DESCRIPTION
// OUT gets GOOD's file mode, so that it runs as GOOD does. Exit code 0 when
// forged, 2 with a message otherwise.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "helpers/package_forge.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: larkspan_package_forger GOOD OUT DESCRIPTION\n";
        return 2;
    }
    const char* good = argv[1];
    const char* out = argv[2];
    std::ifstream in(good, std::ios::binary);
    forge::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::cerr << "larkspan_package_forger: cannot read " << good << "\n";
        return 2;
    }
    if (const std::string fault = forge::Forge(file, argv[3]); !fault.empty()) {
        std::cerr << "larkspan_package_forger: " << fault << "\n";
        return 2;
    }
    struct stat status {};
    if (stat(good, &status) != 0) {
        std::cerr << "larkspan_package_forger: cannot read the mode of " << good << "\n";
        return 2;
    }
    std::ofstream written(out, std::ios::binary | std::ios::trunc);
    written.write(file.data(), static_cast<std::streamsize>(file.size()));
    written.close();
    if (!written || chmod(out, status.st_mode & 07777) != 0) {
        std::cerr << "larkspan_package_forger: cannot write " << out << "\n";
        return 2;
    }
    return 0;
}
